// Both windows on a screen of twice the density (run under QT_SCALE_FACTOR=2): the same layout in
// device-independent pixels, postcodes that read whole, grabs at twice the size, and pictures and icon
// drawn from their full sources, sharp and in their own proportions. The grabs are kept beside the test
// as pictures to look at.
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QTest>

#include "counting_click_sound.h"
#include "feedback_window.h"
#include "filled_list.h"
#include "main_window.h"
#include "picture_compare.h"
#include "program_resources.h"
#include "window_layouts.h"

namespace {

// The device-pixel ratio that every check expects from the screen, the windows, the grabs and the
// icon pixmaps.
constexpr qreal kRatio = 2;

} // namespace

class HighDensityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layoutStaysInIndependentPixels_data();
    void layoutStaysInIndependentPixels();
    void everyPostcodeReadsWhole();
    void grabsHaveTwiceTheSize_data();
    void grabsHaveTwiceTheSize();
    void picturesAreSharpAndUnstretched_data();
    void picturesAreSharpAndUnstretched();
    void iconIsDrawnFromItsFullImage_data();
    void iconIsDrawnFromItsFullImage();

private:
    QWidget* window(const QString& which) const;

    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<FeedbackWindow> m_feedbackWindow;
};

void HighDensityTest::initTestCase()
{
    // Stops the whole run unless the scale factor is set and both the application and the primary
    // screen report the ratio.
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
    QCOMPARE(qApp->devicePixelRatio(), kRatio);
    QVERIFY(QGuiApplication::primaryScreen());
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), kRatio);
    // The grabs are saved into this directory in grabsHaveTwiceTheSize.
    QVERIFY(QDir().mkpath(QStringLiteral(ARTIFACT_DIR)));
}

void HighDensityTest::init()
{
    // Each test function gets fresh windows, so no state carries over from one test function to
    // the next.
    m_mainWindow = std::make_unique<MainWindow>("http://127.0.0.1:1", std::make_unique<CountingClickSound>());
    m_feedbackWindow = std::make_unique<FeedbackWindow>();
    for (QWidget* shown :
         {static_cast<QWidget*>(m_mainWindow.get()), static_cast<QWidget*>(m_feedbackWindow.get())}) {
        shown->show();
        // Waiting until each window is exposed makes sure it is on a screen before its ratio is
        // read and before any later grab.
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QCOMPARE(shown->devicePixelRatio(), kRatio);
    }
}

void HighDensityTest::cleanup()
{
    // The windows are destroyed in the reverse order of their creation.
    m_feedbackWindow.reset();
    m_mainWindow.reset();
}

QWidget* HighDensityTest::window(const QString& which) const
{
    // Any name other than "main" gives the feedback window.
    if (which == QLatin1String("main"))
        return m_mainWindow.get();
    return m_feedbackWindow.get();
}

void HighDensityTest::layoutStaysInIndependentPixels_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");

    // Expected rectangles are in device-independent pixels. For the windows themselves, only the
    // size is compared.
    QTest::newRow("main window") << "main"
                                 << "" << QRect(0, 0, 513, 353);
    for (const ControlPlace& control : kMainWindowControls)
        QTest::newRow(control.row) << "main" << control.name << control.geometry;
    QTest::newRow("feedback window") << "feedback"
                                     << "" << QRect(0, 0, 431, 209);
    for (const ControlPlace& control : kFeedbackWindowControls)
        QTest::newRow(control.row) << "feedback" << control.name << control.geometry;
}

void HighDensityTest::layoutStaysInIndependentPixels()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);

    QWidget* top = this->window(window);
    QWidget* control = name.isEmpty() ? top : top->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    // A top-level window's geometry includes where it sits on the screen, so only its size is
    // compared, placed at the origin.
    if (control == top)
        QCOMPARE(QRect(QPoint(0, 0), control->size()), geometry);
    else
        QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
}

void HighDensityTest::everyPostcodeReadsWhole()
{
    const QStringList shownShort = postcodesShownShort(*m_mainWindow);
    // When the list is not empty, the failure message prints each entry on its own line.
    QVERIFY2(shownShort.isEmpty(), qPrintable(shownShort.join('\n')));
}

void HighDensityTest::grabsHaveTwiceTheSize_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("file");
    QTest::newRow("main") << "main"
                          << "main_window@2x.png";
    QTest::newRow("feedback") << "feedback"
                              << "feedback_window@2x.png";
}

void HighDensityTest::grabsHaveTwiceTheSize()
{
    QFETCH(QString, window);
    QFETCH(QString, file);

    QWidget* top = this->window(window);
    const QPixmap grab = top->grab();
    QCOMPARE(grab.devicePixelRatio(), kRatio);
    // For the main window this means 513×353 becomes 1026×706.
    QCOMPARE(grab.size(), top->size() * kRatio);
    // The saved grab stays beside the test as a picture to look at.
    QVERIFY(grab.save(QDir(QStringLiteral(ARTIFACT_DIR)).filePath(file)));
}

void HighDensityTest::picturesAreSharpAndUnstretched_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::newRow("donation 1") << "图片框1" << programResources::kDonationPicture1;
    QTest::newRow("donation 2") << "图片框2" << programResources::kDonationPicture2;
    QTest::newRow("feedback") << "图片框3" << programResources::kFeedbackPicture;
}

void HighDensityTest::picturesAreSharpAndUnstretched()
{
    QFETCH(QString, name);
    QFETCH(QString, source);

    // Found by object name on the feedback window.
    auto* box = m_feedbackWindow->findChild<PictureBox*>(name);
    QVERIFY(box);
    const QImage picture(source);
    QVERIFY(!picture.isNull());
    const QRect drawn = box->pictureRect();
    // An empty rectangle would pass the proportion check below with 0 against 0, so it is refused
    // here. The check cross-multiplies: a 300×200 picture drawn at 151×100 gives |151·200 −
    // 100·300| = 200, which is below 300 and so passes.
    QVERIFY(!drawn.isEmpty());
    // In the picture's own proportions, but for the truncation of one side to whole pixels.
    QVERIFY2(qAbs(qint64(drawn.width()) * picture.height() - qint64(drawn.height()) * picture.width()) <
                 qMax(picture.width(), picture.height()),
             qPrintable(QStringLiteral("%1×%2 drawn for %3×%4")
                            .arg(drawn.width())
                            .arg(drawn.height())
                            .arg(picture.width())
                            .arg(picture.height())));

    // As the screen shows it: the whole window, in device pixels.
    const QImage screen = m_feedbackWindow->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen.devicePixelRatio(), kRatio);
    // The picture's corner is mapped from box coordinates into window coordinates, then doubled
    // into device pixels. For example, (10,20) in a box at (5,5) becomes (30,50).
    const QRect onScreen(box->mapTo(m_feedbackWindow.get(), drawn.topLeft()) * kRatio, drawn.size() * kRatio);

    // Every device pixel is made from the full-size source, not from a copy at the independent size.
    const QImage sharp = picture.scaled(onScreen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    // Smooth scaling straight from the source to the device size must match the window grab pixel
    // for pixel, starting at onScreen's corner.
    QCOMPARE(differingPixels(sharp, screen, onScreen.topLeft()), 0);
    const QImage blownUp = picture.scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .scaled(onScreen.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                               .convertToFormat(QImage::Format_ARGB32);
    // A copy scaled to the independent size and then enlarged must differ from the screen.
    // Otherwise the exact match above could not tell the two ways of drawing apart.
    QVERIFY(differingPixels(blownUp, screen, onScreen.topLeft()) > 0);

    // Around the picture the box shows the window's background: nothing is stretched into it.
    const QImage own = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(own.size(), box->size() * kRatio);
    // The same picture area, in the coordinates of the box's own grab.
    const QRect inOwn(drawn.topLeft() * kRatio, onScreen.size());
    const QRgb background = m_feedbackWindow->palette().color(QPalette::Window).rgb();
    int stray = 0;
    for (int y = 0; y < own.height(); ++y) {
        for (int x = 0; x < own.width(); ++x) {
            // Any pixel outside the picture that is not the window background counts as stray.
            if (!inOwn.contains(x, y) && own.pixel(x, y) != background)
                ++stray;
        }
    }
    QCOMPARE(stray, 0);
}

void HighDensityTest::iconIsDrawnFromItsFullImage_data()
{
    // The sizes a window manager asks for a title bar and a task bar.
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("24") << 24;
}

void HighDensityTest::iconIsDrawnFromItsFullImage()
{
    QFETCH(int, size);

    const QImage source(QString::fromLatin1(programResources::kProgramIcon));
    QVERIFY(!source.isNull());
    // The icon is asked for at the independent size, and at ratio 2 the pixmap it returns holds
    // twice as many device pixels on each side.
    const QPixmap pixmap =
        QIcon(QString::fromLatin1(programResources::kProgramIcon)).pixmap(QSize(size, size));
    QCOMPARE(pixmap.devicePixelRatio(), kRatio);
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(size, size));
    const QImage sharp =
        source.scaled(QSize(size, size) * kRatio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    const QImage shown = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), sharp.size());
    // The shown icon must match the full source image scaled smoothly and directly to the device
    // size.
    QCOMPARE(differingPixels(sharp, shown, QPoint(0, 0)), 0);
}

// QTEST_MAIN provides main, which creates the application object and runs every private slot in
// declaration order, calling init before each one and cleanup after it.
QTEST_MAIN(HighDensityTest)
#include "high_density_test.moc"
