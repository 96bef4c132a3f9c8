/*
 * Builds the five windows, publishes each through its global pointer and joins the alarm controls
 * and the ring window to the ringer. The connections come after every window is made, as they
 * reach across Form1, Form2 and Form3. The ringer is Form1's, so Form1 comes first and goes last.
 */
#include "WindowSet.h"

#include "AlarmRinger.h"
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

// The global is set before FormCreate runs, so code called from there can already reach its own
// window through it. Windows without a FormCreate skip that step at compile time.
template<typename Form, typename... Args>
std::unique_ptr<Form> create(Form *&reference, Args &...args)
{
    auto form = std::make_unique<Form>(args...);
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

WindowSet::WindowSet(Clock &clock, DialogHost &dialogs)
    : m_faces(std::make_unique<LayoutFaces>(layoutStandIns()))
{
    QtTranslations::install();
    m_form1 = create(Form1, clock, dialogs);
    m_form2 = create(Form2, dialogs);
    m_form3 = create(Form3, dialogs);
    m_aboutBox = create(AboutBox);
    m_form5 = create(Form5);

    // A slot switched or given another time drops the ring it skipped and
    // the snooze it had pending, at once.
    for (int slot = 1; slot <= 2; ++slot) {
        // slot is captured by value, since the handler outlives the loop. textChanged also fires
        // when code sets the text, so a time set from code drops the skip and snooze too.
        const auto setAnew = [slot] {
            Form1->setSkippedRing(slot, QDateTime());
            Form1->ringer()->cancelSnooze(slot);
        };
        const TForm2::AlarmSlot controls = Form2->alarmSlot(slot);
        QObject::connect(controls.active, &QCheckBox::toggled, Form1, setAnew);
        QObject::connect(controls.time, &QLineEdit::textChanged, Form1, setAnew);
    }
    AlarmRinger *ringer = Form1->ringer();
    QObject::connect(Form3, &TForm3::dismissRequested, ringer, &AlarmRinger::dismiss);
    // The minutes are read when the snooze is asked for, not when connecting.
    QObject::connect(Form3, &TForm3::snoozeRequested, ringer, [ringer] { ringer->snooze(Form1->snoozeMinutes()); });
}

WindowSet::~WindowSet()
{
    // Each global is cleared only after its window is gone, so it stays set while that window's
    // destructor runs.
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
