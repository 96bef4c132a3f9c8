#include "WindowSet.h"

#include "Unit1.h"

#include <QFont>

TForm1 *Form1 = nullptr;

namespace {

template<typename Form, typename... Args>
std::unique_ptr<Form> create(Form *&reference, Args &...args)
{
    auto form = std::make_unique<Form>(args...);
    reference = form.get();
    if constexpr (requires { reference->FormCreate(); })
        reference->FormCreate();
    return form;
}

}

namespace {

// Faces named by the window layouts, for machines that lack them.
bool installFontSubstitutes()
{
    QFont::insertSubstitution(QStringLiteral("Bart"), QStringLiteral("DSEG7 Classic"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
    return true;
}

}

WindowSet::WindowSet(Clock &clock, DialogHost &dialogs)
    : m_fontsReady(installFontSubstitutes())
    , m_form1(create(Form1, clock, dialogs))
{
}

WindowSet::~WindowSet()
{
    m_form1.reset();
    Form1 = nullptr;
}
