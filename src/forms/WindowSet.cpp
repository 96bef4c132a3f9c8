/*
 * Builds the program's windows one by one, publishing each through its global pointer, and clears
 * those pointers again as the windows are destroyed.
 */
#include "WindowSet.h"

#include "QtTranslations.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"

#include "LayoutFaces.h"

TForm1 *Form1 = nullptr;
TForm2 *Form2 = nullptr;
TForm3 *Form3 = nullptr;
TAboutBox *AboutBox = nullptr;
TForm5 *Form5 = nullptr;

namespace {

template<typename Form, typename... Args>
std::unique_ptr<Form> create(Form *&reference, Args &...args)
{
    auto form = std::make_unique<Form>(args...);
    // Set before FormCreate() runs, so what that calls can already use the global; while the
    // form's own constructor runs it is not yet set.
    reference = form.get();
    if constexpr (requires { reference->FormCreate(); })
        reference->FormCreate();
    return form;
}

// The faces the window layouts name, and their stand-ins from Debian.
LayoutFaces::StandIns layoutStandIns()
{
    return {
        {QStringLiteral("Bart"), QStringLiteral("DSEG7 Classic")},
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue")},
    };
}

}

WindowSet::WindowSet(Clock &clock, DialogHost &dialogs, SlotRings &rings, AlarmRinger *ringer)
    : m_faces(std::make_unique<LayoutFaces>(layoutStandIns()))
{
    QtTranslations::install();
    m_form1 = create(Form1, clock, dialogs, rings, ringer);
    m_form2 = create(Form2, dialogs);
    m_form3 = create(Form3, dialogs);
    m_aboutBox = create(AboutBox);
    m_form5 = create(Form5);
}

WindowSet::~WindowSet()
{
    // Reset by hand because automatic member destruction would leave the globals dangling.
    // m_faces, not reset here, goes after the body and so outlives the windows.
    m_form5.reset();
    Form5 = nullptr;
    m_aboutBox.reset();
    AboutBox = nullptr;
    m_form3.reset();
    Form3 = nullptr;
    m_form2.reset();
    Form2 = nullptr;
    m_form1.reset();
    Form1 = nullptr;
}
