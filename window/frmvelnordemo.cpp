#include "window/frmvelnordemo.h"

#include "window/accessiblepad.h"
#include "window/accessiblerole.h"
#include "window/ui_frmvelnordemo.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <limits>
#include <utility>

namespace window {

namespace {

// "Arial" 9.75 pt and 8.25 pt at 96 dpi. In pixels, which a form's font cannot say.
constexpr int kWindowFontPixels = 13;
constexpr int kBoxFontPixels = 11;

QFont arialBold(int pixels)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

// The form makes the boxes editable and inserts nothing on Return; typed text is also taken
// exactly as typed: no inline completion, no length limit.
void takeTypedTextWhole(QComboBox* box)
{
    box->setFont(arialBold(kBoxFontPixels));
    box->setCompleter(nullptr);
    // The line edit's default cuts typed text at 32,767 characters; the value is used whole.
    box->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
}

// A hidden holder of a picture: the canvases and image controls never appear.
void hideHolder(QLabel* holder)
{
    holder->setAutoFillBackground(true);
    QPalette white = holder->palette();
    white.setColor(QPalette::Window, Qt::white);
    holder->setPalette(white);
    holder->hide();
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

frmVelnorDemo::frmVelnorDemo(pad::DispatchTarget& padLine, QWidget* padWidget, pad::PictureTable& pictures,
                             workflow::Platform& platform, FailureHandler onFailure, workflow::InkTextReader readInk,
                             workflow::SignatureKeeper keep, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::frmVelnorDemo>())
    , m_pictures(pictures)
    , m_pad(padLine)
    , m_demo(m_pad, pictures, platform, std::move(readInk), std::move(keep))
    , m_onFailure(std::move(onFailure))
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(arialBold(kWindowFontPixels));
    setUpControls(padWidget);

    m_demo.onPadDescription([this](const std::string& description) {
        const QString text = QString::fromStdString(description);
        describePad(*m_ui->Penvox1, text);
        emit padDescribed(text);
    });
    m_pad.bindEvents([this] { padEvent([this] { m_demo.CheckKeys(); }); },
                     [this] { padEvent([this] { m_demo.TidyInk(); }); });
    try {
        m_demo.Load();
    } catch (...) {
        m_pad.stopEvents();
        throw;
    }
}

// The pad's events stop before the handlers go, and Penvox1 goes after them: a control closes
// as its window is destroyed, and may raise events as it does.
frmVelnorDemo::~frmVelnorDemo()
{
    m_pad.stopEvents();
}

QString frmVelnorDemo::padDescription() const
{
    return QString::fromStdString(m_demo.padDescription());
}

QComboBox* frmVelnorDemo::cboName() const
{
    return m_ui->cboName;
}

QComboBox* frmVelnorDemo::cboNumber() const
{
    return m_ui->cboNumber;
}

QComboBox* frmVelnorDemo::cboInsurance() const
{
    return m_ui->cboInsurance;
}

QPushButton* frmVelnorDemo::cmdStart() const
{
    return m_ui->cmdStart;
}

// The form gives the controls their places, names and texts; here the rest of what they are.
void frmVelnorDemo::setUpControls(QWidget* padWidget)
{
    setAccessibleRole(*this, QAccessible::Window);
    m_ui->setupUi(this);

    for (QComboBox* box : {m_ui->cboName, m_ui->cboNumber, m_ui->cboInsurance})
        takeTypedTextWhole(box);
    // A box's text field is what has the focus as the operator types: it says the box's caption.
    const std::pair<QLabel*, QComboBox*> captioned[] = {
        {m_ui->Label1, m_ui->cboName}, {m_ui->Label2, m_ui->cboNumber}, {m_ui->Label3, m_ui->cboInsurance}};
    for (const auto& [caption, box] : captioned)
        box->lineEdit()->setAccessibleName(caption->text());

    // The pad's widget takes the place the form keeps for Penvox1: its geometry, and its place
    // among the controls, so that the window stacks its children as the form has them. It takes
    // no keyboard focus, so the tab order stays the form's too: the pad is the customer's.
    QWidget* place = m_ui->Penvox1;
    padWidget->setParent(this);
    padWidget->setFocusPolicy(Qt::NoFocus);
    speakForPad(*padWidget);
    padWidget->setObjectName(place->objectName());
    padWidget->setGeometry(place->geometry());
    padWidget->stackUnder(place);
    delete place;
    m_ui->Penvox1 = padWidget;

    for (QLabel* canvas : {m_ui->PName, m_ui->PNumbers, m_ui->Insurance}) {
        canvas->setFont(arialBold(kBoxFontPixels));
        hideHolder(canvas);
    }

    // The image controls take their picture's own size.
    struct Holder {
        QLabel* label;
        std::int32_t handle;
    };
    const Holder images[] = {
        {m_ui->imgBrenlowLogo, pad::PictureTable::kLogoImage},
        {m_ui->imgVelnor, pad::PictureTable::kBackgroundScreen},
        {m_ui->Image2, pad::PictureTable::kXMark},
    };
    for (const Holder& image : images) {
        const QImage& picture = *m_pictures.find(image.handle);
        hideHolder(image.label);
        image.label->resize(picture.size());
        image.label->setPixmap(QPixmap::fromImage(picture));
    }
    showValuePictures();

    connect(m_ui->cmdStart, &QPushButton::clicked, this, [this] { guarded([this] { cmdStart_Click(); }); });
}

void frmVelnorDemo::cmdStart_Click()
{
    m_demo.Begin(utf8(m_ui->cboNumber->currentText()), utf8(m_ui->cboName->currentText()),
                 utf8(m_ui->cboInsurance->currentText()));
    showValuePictures();
}

// The canvases hold the pictures the pad received, as the loaded pictures of the last Begin.
void frmVelnorDemo::showValuePictures()
{
    m_ui->PNumbers->setPixmap(QPixmap::fromImage(*m_pictures.find(pad::PictureTable::kPNumbers)));
    m_ui->PName->setPixmap(QPixmap::fromImage(*m_pictures.find(pad::PictureTable::kPName)));
    m_ui->Insurance->setPixmap(QPixmap::fromImage(*m_pictures.find(pad::PictureTable::kInsurance)));
}

void frmVelnorDemo::QueryUnload()
{
    m_demo.ReleasePad();
}

void frmVelnorDemo::Unload()
{
    m_demo.ReleasePad();
}

void frmVelnorDemo::closeEvent(QCloseEvent* event)
{
    // Closed while a handler is held in a pause: the window closes once that handler has returned.
    if (mustWait()) {
        event->ignore();
        m_waiting.emplace_back([this] { close(); });
        return;
    }
    // After a signed pickup the program has ended; nothing more goes to the pad. Once the close
    // has begun the pad is being handed back: what it raises meanwhile reaches no handler.
    if (!m_demo.ended() && !m_failed) {
        m_pad.stopEvents();
        guarded([this] { QueryUnload(); });
        guarded([this] { Unload(); });
    }
    event->accept();
}

void frmVelnorDemo::guarded(const std::function<void()>& handler)
{
    // The failure handler shows its message before the program ends, and the pad's events may
    // go on arriving while it does: none may reach the pad again.
    if (m_failed)
        return;
    if (mustWait()) {
        m_waiting.emplace_back([this, handler] { guarded(handler); });
        return;
    }
    run(handler);
    takeWaitingLater();
}

// The pad keeps its events in the order it raised them and raises the next one once the handler
// returns: they wait only for a handler that runs, never for the window's own waiting.
void frmVelnorDemo::padEvent(const std::function<void()>& handler)
{
    if (m_failed)
        return;
    if (m_handling) {
        m_waiting.emplace_back([this, handler] { padEvent(handler); });
        return;
    }
    run(handler);
    takeWaitingLater();
}

// What came to the window meanwhile waits for the running handler, and for what came before it.
bool frmVelnorDemo::mustWait() const
{
    return m_handling || (!m_waiting.empty() && !m_takingWaiting);
}

// From the event loop: the pad's events of the same pen-up, raised as the handler returns, come
// first, as the pen-up came first.
void frmVelnorDemo::takeWaitingLater()
{
    if (!m_waiting.empty())
        QTimer::singleShot(0, this, [this] { takeWaiting(); });
}

void frmVelnorDemo::takeWaiting()
{
    while (!m_waiting.empty() && !m_failed && !m_handling) {
        const std::function<void()> next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_takingWaiting = true;
        next();
        m_takingWaiting = false;
    }
}

void frmVelnorDemo::run(const std::function<void()>& handler)
{
    m_handling = true;
    try {
        handler();
    } catch (const std::exception& failure) {
        m_handling = false;
        m_failed = true;
        m_waiting.clear();
        m_pad.stopEvents();
        m_onFailure(failure.what());
        return;
    }
    m_handling = false;
    // Where the program's end returns (replay, the tests), the events still to come are not its.
    if (m_demo.ended())
        m_pad.stopEvents();
}

} // namespace window
