#pragma once

// Qt's own texts (standard buttons, the colour, font and file dialogs) in Russian,
// to match the program's own; from Debian's Qt translations.
namespace QtTranslations {

// Installs the translation once for the running application; false when it is
// not installed on this machine.
bool install();

}
