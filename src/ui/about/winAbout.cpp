/*
 * Shows the program's About window, with name, version, author, web link, donation picture and
 * licence button. One window is kept: Instance builds it on first use, and the OK button hides it
 * so that the next call finds it again. The constructor lays out the widgets and then calls
 * Event_Opening to fill them from AboutSettings and the running application. The link and the
 * picture are labels, so their clicks arrive through eventFilter, while the two buttons use
 * signals.
 */
#include "ui/about/winAbout.h"

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/FileItem.h"
#include "platform/Guard.h"
#include "ui/about/AboutSettings.h"
#include "ui/about/winLicense.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The QPointer turns null by itself when the window is deleted, so no stale pointer is handed out
// and Instance can build a new window.
QPointer<winAbout>& TheInstance()
{
    static QPointer<winAbout> instance;
    return instance;
}

// Plain text keeps Qt from reading markup into the strings. The parent owns the label.
QLabel* PlainLabel(QWidget* parent, const QFont& font, Qt::Alignment alignment = Qt::AlignHCenter)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setFont(font);
    return label;
}

} // namespace

winAbout* winAbout::Instance()
{
    auto& instance = TheInstance();
    if (!instance)
        instance = new winAbout();
    return instance;
}

// Unlike Instance, this never creates the window; the result is null when there is none.
winAbout* winAbout::ExistingInstance()
{
    return TheInstance();
}

// Q_INIT_RESOURCE must not be used inside a namespace, so this function stands outside the
// anonymous one.
static void InitAboutResources()
{
    // The picture lives in the core library's resources, which a static
    // library only registers when asked.
    Q_INIT_RESOURCE(about);
}

winAbout::winAbout()
    : QWidget(nullptr, Qt::Window)
{
    // Must run before Event_Opening, which loads the picture from these resources.
    InitAboutResources();
    setWindowTitle(QStringLiteral("About Zorvane Fablary"));
    setFixedSize(420, 400);

    QFont titleFont = font();
    titleFont.setPointSize(20);
    titleFont.setBold(true);
    QFont textFont = font();
    textFont.setPointSize(12);
    QFont linkFont = textFont;
    linkFont.setUnderline(true);

    mName = PlainLabel(this, titleFont);
    mVersion = PlainLabel(this, textFont);
    mAuthor = PlainLabel(this, textFont);
    mWebLink = PlainLabel(this, linkFont);
    mWebLink->setCursor(Qt::PointingHandCursor);
    QPalette palette = mWebLink->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 238));
    mWebLink->setPalette(palette);
    mDonate = PlainLabel(this, textFont);
    mDonate->setCursor(Qt::PointingHandCursor);
    mDonate->setFixedHeight(100);
    mLicense = new QPushButton(QStringLiteral("License Agreement"), this);
    mOK = new QPushButton(QStringLiteral("OK"), this);
    mOK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    layout->addWidget(mName);
    layout->addWidget(mVersion);
    layout->addWidget(mAuthor);
    layout->addWidget(mWebLink);
    layout->addWidget(mDonate);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(mLicense);
    buttons->addStretch(1);
    buttons->addWidget(mOK);
    layout->addLayout(buttons);

    // QLabel has no clicked signal, so this window watches the events of both labels itself.
    mWebLink->installEventFilter(this);
    mDonate->installEventFilter(this);
    connect(mLicense, &QPushButton::clicked, this, zf::Guarded([this] { btnLicense_Pressed(); }));
    connect(mOK, &QPushButton::clicked, this, zf::Guarded([this] { Button1_Pressed(); }));

    zf::CentreOnMainScreen(this);
    // Comes last because it writes into the labels created above.
    Event_Opening();
}

void winAbout::Event_Opening()
{
    mName->setText(QString::fromUtf8(AboutSettings::kProgramName));
    const zf::Application* app = zf::Application::Instance();
    // Without an application object the label reads just "Version " with no number.
    const QString version = app
        ? QStringLiteral("%1.%2.%3").arg(app->MajorVersion).arg(app->MinorVersion).arg(app->BugVersion)
        : QString();
    mVersion->setText(QStringLiteral("Version ") + version);
    mAuthor->setText(QStringLiteral("By ") + QString::fromUtf8(AboutSettings::kAuthor));
    mWebLink->setText(QString::fromUtf8(AboutSettings::kWebSiteText));
    const QPixmap picture(QStringLiteral(":/about/donate.png"));
    // Fits the picture into 200 by 100 without distorting it: one of 400 by 400 becomes 100 by
    // 100.
    mDonate->setPixmap(picture.scaled(QSize(200, 100), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    mDonate->setToolTip(QStringLiteral("Support the author"));
}

bool winAbout::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first, which makes the cast to QMouseEvent valid.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == mWebLink)
            zf::RunGuarded([this] { lblWebLink_MouseUp(); });
        else if (watched == mDonate)
            zf::RunGuarded([this] { imgDonate_MouseUp(); });
    }
    // The event is passed on even after a click was handled, so the label still receives it.
    return QWidget::eventFilter(watched, event);
}

void winAbout::lblWebLink_MouseUp()
{
    zf::Desktop::OpenURL(QUrl(QString::fromUtf8(AboutSettings::kWebSiteURL)));
}

void winAbout::imgDonate_MouseUp()
{
    zf::Desktop::OpenURL(QUrl(QString::fromUtf8(AboutSettings::kDonationURL)));
}

void winAbout::btnLicense_Pressed()
{
    winLicense::Instance()->show();
    // Brings the licence window forward when it is already open behind another one.
    winLicense::Instance()->raise();
}

void winAbout::Button1_Pressed()
{
    // Hides without deleting, so the same instance is there to be shown again.
    hide();
}
