#include "window/frmvelnordemo.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <array>
#include <exception>
#include <limits>

namespace {

// The window is laid out in twips at 15 twips to the pixel.
constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) { return twips / kTwipsPerPixel; }
QRect twipsRect(int left, int top, int width, int height)
{
    return {px(left), px(top), px(width), px(height)};
}

// "Arial" 9.75 pt and 8.25 pt at 96 dpi.
constexpr int kWindowFontPixels = 13;
constexpr int kBoxFontPixels = 11;

QFont arialBold(int pixels)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

// A box that takes typed text exactly as typed: no inline completion, nothing added on Return.
QComboBox* valueBox(QWidget* parent, const char* name, QRect geometry, const std::array<const char*, 6>& entries, int count)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    box->setFont(arialBold(kBoxFontPixels));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    // The line edit's default cuts typed text at 32,767 characters; the value is used whole.
    box->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    for (int i = 0; i < count; ++i)
        box->addItem(QString::fromUtf8(entries[std::size_t(i)]));
    box->setCurrentIndex(0);
    return box;
}

QLabel* label(QWidget* parent, const char* name, QRect geometry, const char* caption)
{
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    return l;
}

// A hidden holder of a picture: the canvases and image controls never appear.
QLabel* hiddenHolder(QWidget* parent, const char* name, QRect geometry)
{
    auto* holder = new QLabel(parent);
    holder->setObjectName(QString::fromLatin1(name));
    holder->setGeometry(geometry);
    holder->setAutoFillBackground(true);
    QPalette white = holder->palette();
    white.setColor(QPalette::Window, Qt::white);
    holder->setPalette(white);
    holder->hide();
    return holder;
}

QSize imageSizeInTwips(const QImage& image)
{
    return image.size() * kTwipsPerPixel;
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

frmVelnorDemo::frmVelnorDemo(pad::DispatchTarget& padLine, QWidget* padWidget, pad::PictureTable& pictures,
                             workflow::Platform& platform, FailureHandler onFailure, QWidget* parent)
    : QWidget(parent)
    , m_pictures(pictures)
    , m_pad(padLine)
    , m_demo(m_pad, pictures, platform)
    , m_onFailure(std::move(onFailure))
{
    setObjectName(QStringLiteral("frmVelnorDemo"));
    setWindowTitle(QStringLiteral("Brenlow Velnor Demo"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(px(7650), px(3675));
    setFont(arialBold(kWindowFontPixels));
    setAutoFillBackground(true);

    buildControls(padWidget);

    m_pad.bindEvents([this] { guarded([this] { m_demo.CheckKeys(); }); },
                     [this] { guarded([this] { m_demo.TidyInk(); }); });
    m_demo.Load();
}

frmVelnorDemo::~frmVelnorDemo() = default;

void frmVelnorDemo::buildControls(QWidget* padWidget)
{
    label(this, "Label1", twipsRect(240, 120, 1695, 255), "Customer Name");
    label(this, "Label2", twipsRect(3240, 120, 1455, 255), "Prescription #");
    label(this, "Label3", twipsRect(5640, 120, 1935, 255), "Insurance Provider");

    cboName = valueBox(this, "cboName", twipsRect(240, 360, 1935, 330),
                       {"John Doe", "Jane Doe", "Carl Ostby", "Mira Kessel", "Dan Pellor", "Livia Marchand"}, 6);
    cboNumber = valueBox(this, "cboNumber", twipsRect(3240, 360, 1335, 330),
                         {"123456789", "112233445", "998877665", "987654321", "555555555", "110011001"}, 6);
    cboInsurance = valueBox(this, "cboInsurance", twipsRect(5640, 360, 1935, 330),
                            {"XYZ Insurance", "CBA Group", "ZZZ Insurance", nullptr, nullptr, nullptr}, 3);

    Penvox1 = padWidget;
    Penvox1->setParent(this);
    Penvox1->setObjectName(QStringLiteral("Penvox1"));
    Penvox1->setGeometry(twipsRect(240, 840, 4095, 2415));

    cmdStart = new QPushButton(QStringLiteral("B E G I N    D E M O"), this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdStart->setGeometry(twipsRect(4560, 1800, 3015, 375));
    connect(cmdStart, &QPushButton::clicked, this, [this] { guarded([this] { cmdStart_Click(); }); });

    PName = hiddenHolder(this, "PName", twipsRect(5160, 2280, 1695, 255));
    PNumbers = hiddenHolder(this, "PNumbers", twipsRect(5160, 2640, 975, 255));
    Insurance = hiddenHolder(this, "Insurance", twipsRect(5160, 3000, 1260, 255));
    for (QLabel* canvas : {PName, PNumbers, Insurance})
        canvas->setFont(arialBold(kBoxFontPixels));

    // The image controls take their picture's own size.
    struct Holder {
        const char* name;
        int left, top;
        std::int32_t handle;
    };
    const Holder images[] = {
        {"imgBrenlowLogo", 5400, 960, pad::PictureTable::kLogoImage},
        {"imgVelnor", 240, 3840, pad::PictureTable::kBackgroundScreen},
        {"Image2", 6600, 3120, pad::PictureTable::kXMark},
    };
    for (const Holder& image : images) {
        const QImage& picture = *m_pictures.find(image.handle);
        const QSize size = imageSizeInTwips(picture);
        QLabel* holder = hiddenHolder(this, image.name, twipsRect(image.left, image.top, size.width(), size.height()));
        holder->setPixmap(QPixmap::fromImage(picture));
    }
    showValuePictures();
}

void frmVelnorDemo::cmdStart_Click()
{
    m_demo.Begin(utf8(cboNumber->currentText()), utf8(cboName->currentText()), utf8(cboInsurance->currentText()));
    showValuePictures();
}

// The canvases hold the pictures the pad received, as the loaded pictures of the last Begin.
void frmVelnorDemo::showValuePictures()
{
    PNumbers->setPixmap(QPixmap::fromImage(*m_pictures.find(pad::PictureTable::kPNumbers)));
    PName->setPixmap(QPixmap::fromImage(*m_pictures.find(pad::PictureTable::kPName)));
    Insurance->setPixmap(QPixmap::fromImage(*m_pictures.find(pad::PictureTable::kInsurance)));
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
    // After a signed pickup the program has ended; nothing more goes to the pad.
    if (!m_demo.ended()) {
        guarded([this] { QueryUnload(); });
        guarded([this] { Unload(); });
    }
    event->accept();
}

void frmVelnorDemo::guarded(const std::function<void()>& handler)
{
    // The failure handler shows its message before the program ends, and the pad's events go on
    // arriving while it does: none may reach the pad again.
    if (m_failed)
        return;
    try {
        handler();
    } catch (const std::exception& failure) {
        m_failed = true;
        m_onFailure(failure.what());
    }
}
