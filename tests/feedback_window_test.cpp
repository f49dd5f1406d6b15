// The feedback and donation window: modal over the program, its frame and keys, every control in its
// place, the note in red relief in two paragraphs, the three pictures shrunk and centred, and what a screen
// reader finds in it.
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "counting_click_sound.h"
#include "feedback_window.h"
#include "main_window.h"
#include "picture_compare.h"
#include "window_layouts.h"

// Each test function, and each data row, gets a fresh window from init(), shown and exposed before
// any pixels are grabbed; cleanup() destroys it. Tests that build their own FeedbackWindow or
// MainWindow reset m_window first, so only one such window is open at a time.
class FeedbackWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowHasFixedFrameCentredOnScreen();
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void groupTitlesAreBlue_data();
    void groupTitlesAreBlue();
    void noteIsTheExactText();
    void noteShowsTwoCentredParagraphs();
    void everyLineIsCentred();
    void noteIsDrawnInRelief();
    void picturesAreShrunkAndCentred_data();
    void picturesAreShrunkAndCentred();
    void fittingFollowsTheSmallerRatio_data();
    void fittingFollowsTheSmallerRatio();
    void picturesStaySharpAtDoubleDensity();
    void openWindowBlocksItsParent();
    void enterLeavesWindowOpen();
    void feedbackButtonOpensWindowOverMainWindow();
    void controlsAreNamedForScreenReaders_data();
    void controlsAreNamedForScreenReaders();
    void windowIsReadByItsTitle();

private:
    // Owned by the test and recreated per run of a test function; a null value after reset() is
    // harmless because cleanup() resets it again.
    std::unique_ptr<FeedbackWindow> m_window;
};

namespace {

// The two paragraphs are split by CRLF CRLF, an empty line between them. The label's text and its
// spoken name must match this byte for byte once decoded as UTF-8.
const char* const kNote = "本软件完全免费，欢迎打赏捐助，您的支持是我们最大的动力\r\n\r\n"
                          "提示：捐助是自愿的，表示对本软件的支持，并没有提供额外的功能";

// Text is drawn smoothed: a pixel counts as red or white when the colour covers most of it. The
// window's background is a light grey darker than any pixel that counts as white.
bool isRed(QRgb pixel)
{
    // A strong red channel with weak green and blue, so the mixed colours at smoothed glyph edges
    // are not counted and only the core of each stroke is.
    return qRed(pixel) >= 200 && qGreen(pixel) <= 90 && qBlue(pixel) <= 90;
}

bool isWhite(QRgb pixel)
{
    // All three channels near full, so a pixel counts only where the relief's light colour covers
    // it, never at smoothed edges.
    return qRed(pixel) >= 248 && qGreen(pixel) >= 248 && qBlue(pixel) >= 248;
}

bool isBlue(QRgb pixel)
{
    // Strong blue with weak red and green picks out the group titles' ink and not the grey frame
    // lines.
    return qBlue(pixel) >= 240 && qRed(pixel) <= 120 && qGreen(pixel) <= 120;
}

// Bands of rows with red in them, rows less than half a line apart joined into one band.
struct Band
{
    // First row of the band that has red in it.
    int top;
    // Last row with red so far; the next red row is measured from here.
    int bottom;
    // Leftmost red column over every row of the band.
    int left;
    // Rightmost red column over every row of the band.
    int right;
};

// Rows are scanned from the top, and rows with no red are skipped rather than closing a band, so
// the blank rows between a glyph's strokes do not split a line. With lineSpacing 17 the limit is
// 8: a red row 8 rows below the band's bottom joins it, and one 9 rows below starts a new band.
QList<Band> redBands(const QImage& image, int lineSpacing)
{
    QList<Band> bands;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (isRed(image.pixel(x, y))) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        // A row without red neither extends nor ends a band; the gap is judged only at the next
        // red row.
        if (left < 0)
            continue;
        // The limit uses integer division, so an odd line spacing rounds it down.
        if (!bands.isEmpty() && y - bands.last().bottom <= lineSpacing / 2) {
            bands.last().bottom = y;
            bands.last().left = qMin(bands.last().left, left);
            bands.last().right = qMax(bands.last().right, right);
        } else {
            // A new band starts with its edges from this single row.
            bands.append({y, y, left, right});
        }
    }
    return bands;
}

QImage grabOf(QWidget* widget)
{
    // Converting to an opaque 32-bit format makes pixel() return values that compare directly with
    // the colour tests and with the palette's rgb().
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Runs check() once the modal window has opened inside exec(), then closes it with Esc whatever the
// check found, so that a failing check cannot leave exec() waiting.
template <typename Check> void whenModalWindowOpens(Check check, bool* ran)
{
    // A zero-delay timer fires only once exec() has started its own event loop, after the call
    // that opened the modal window has begun.
    QTimer::singleShot(0, [check, ran] {
        auto* window = qobject_cast<FeedbackWindow*>(QApplication::activeModalWidget());
        // If no modal FeedbackWindow is active yet, the check re-arms itself with another
        // zero-delay timer and keeps trying until one appears.
        if (window == nullptr) {
            whenModalWindowOpens(check, ran);
            return;
        }
        // A failing QVERIFY or QCOMPARE inside check returns from this lambda early, so *ran stays
        // false and the caller's QVERIFY(ran) reports it.
        if (QTest::qWaitForWindowExposed(window)) {
            check(window);
            *ran = true;
        }
        // Esc is sent whether or not the check passed, which rejects the window and lets exec()
        // return.
        QTest::keyClick(window, Qt::Key_Escape);
    });
}

} // namespace

void FeedbackWindowTest::init()
{
    m_window = std::make_unique<FeedbackWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void FeedbackWindowTest::cleanup()
{
    m_window.reset();
}

void FeedbackWindowTest::windowHasFixedFrameCentredOnScreen()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("联系客服<捐助系统>"));
    // Client area: the outer 437 × 238 less the window manager's frame and caption.
    QCOMPARE(m_window->size(), QSize(431, 209));
    QCOMPARE(m_window->minimumSize(), QSize(431, 209));
    QCOMPARE(m_window->maximumSize(), QSize(431, 209));

    // With a 1920 × 1080 screen at the origin, the frame's top left must be ((1920 − 437) / 2,
    // (1080 − 238) / 2) = (741, 421), using integer division.
    const QRect screen = m_window->screen()->geometry();
    QCOMPARE(m_window->frameGeometry().topLeft(),
             QPoint(screen.left() + (screen.width() - 437) / 2, screen.top() + (screen.height() - 238) / 2));

    const Qt::WindowFlags flags = m_window->windowFlags();
    // Minimise, close and the system menu are required, while maximise and context help must be
    // absent.
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QCOMPARE(m_window->windowType(), Qt::Dialog);
    QCOMPARE(m_window->windowModality(), Qt::ApplicationModal);
    // The window has no push buttons, so no default button exists for Return or Enter to press.
    QVERIFY(m_window->findChildren<QPushButton*>().isEmpty());
}

void FeedbackWindowTest::controlsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("geometry");

    // One data row per entry of kFeedbackWindowControls, named by its row field.
    for (const ControlPlace& control : kFeedbackWindowControls)
        QTest::newRow(control.row) << control.name << control.kind << control.container << control.geometry;
}

void FeedbackWindowTest::controlsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, container);
    QFETCH(QRect, geometry);

    auto* control = m_window->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    // inherits() takes the class name as a Latin-1 C string, so kind must be a plain ASCII class
    // name.
    QVERIFY(control->inherits(kind.toLatin1()));
    QCOMPARE(control->parentWidget()->objectName(), container);
    // An empty container means the window itself. Because the window's own objectName may also be
    // empty, the parent is checked by identity as well.
    if (container.isEmpty())
        QCOMPARE(control->parentWidget(), m_window.get());
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    // Every listed control must refuse keyboard focus.
    QCOMPARE(control->focusPolicy(), Qt::NoFocus);
}

void FeedbackWindowTest::groupTitlesAreBlue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("donation") << "分组框1"
                              << "捐助中心";
    QTest::newRow("feedback") << "分组框2"
                              << "bug反馈";
}

void FeedbackWindowTest::groupTitlesAreBlue()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    auto* group = m_window->findChild<QGroupBox*>(name);
    QVERIFY(group);
    QCOMPARE(group->title(), title);
    // Masking off the vertical bits compares only the horizontal alignment.
    QCOMPARE(group->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // The title's blue ink in the top edge, spread evenly about the box's middle.
    const QImage image = grabOf(group);
    // Only the rows of one text height at the top are searched, where a group box draws its title.
    const int strip = group->fontMetrics().height();
    int left = image.width();
    int right = -1;
    for (int y = 0; y < strip; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isBlue(image.pixel(x, y)))
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
        }
    }
    QVERIFY2(right >= 0, "no blue title");
    // Symmetric ink gives left + right + 1 equal to the width. For example, width 200 with ink
    // from 40 to 159 gives 40 + 159 + 1 = 200; up to 3 pixels of difference is allowed.
    QVERIFY2(qAbs((left + right + 1) - image.width()) <= 3,
             qPrintable(QStringLiteral("title from %1 to %2 in %3").arg(left).arg(right).arg(image.width())));
}

void FeedbackWindowTest::noteIsTheExactText()
{
    auto* note = m_window->findChild<ReliefLabel*>(QStringLiteral("标签1"));
    QVERIFY(note);
    QCOMPARE(note->text(), QString::fromUtf8(kNote));
}

void FeedbackWindowTest::noteShowsTwoCentredParagraphs()
{
    auto* note = m_window->findChild<ReliefLabel*>(QStringLiteral("标签1"));
    QVERIFY(note);
    const QImage image = grabOf(note);
    const int lineSpacing = note->fontMetrics().lineSpacing();
    const QList<Band> paragraphs = redBands(image, lineSpacing);

    // The empty line between the paragraphs leaves a gap wider than half a line, so redBands
    // yields exactly two bands.
    QCOMPARE(paragraphs.size(), 2);
    QVERIFY2(paragraphs[0].top <= 4, "the text does not start at the top");
    // A gap of more than three quarters of a line spacing shows that an empty line separates the
    // paragraphs.
    QVERIFY2(paragraphs[1].top - paragraphs[0].bottom > lineSpacing * 3 / 4, "no empty line between them");
    // A first paragraph more than one and a half lines tall must span at least two lines.
    QVERIFY2(paragraphs[0].bottom - paragraphs[0].top > lineSpacing * 3 / 2,
             "the first paragraph is not wrapped to the label's width");
    // Red on the very last row would mean the text is clipped at the label's bottom.
    QVERIFY2(paragraphs[1].bottom < image.height() - 1, "the last line runs past the label's bottom");
    for (const Band& paragraph : paragraphs) {
        // The red copy sits one pixel right of the centred text.
        QVERIFY2(qAbs(paragraph.left + paragraph.right - image.width()) <= 4,
                 qPrintable(QStringLiteral("from %1 to %2").arg(paragraph.left).arg(paragraph.right)));
    }
}

void FeedbackWindowTest::everyLineIsCentred()
{
    // Lines of very different lengths, kept apart by empty lines so that each is a band of its own.
    ReliefLabel label(QStringLiteral("一\r\n\r\n一二三四五六\r\n\r\n一二"), Qt::red);
    label.resize(256, 100);
    const QImage image = grabOf(&label);
    const QList<Band> lines = redBands(image, label.fontMetrics().lineSpacing());
    // One band per line, three in all.
    QCOMPARE(lines.size(), 3);
    for (const Band& line : lines) {
        QVERIFY2(qAbs(line.left + line.right - image.width()) <= 4,
                 qPrintable(QStringLiteral("from %1 to %2").arg(line.left).arg(line.right)));
    }
    // The band widths must rise with the number of characters, 1 < 2 < 6, which shows each line is
    // centred on its own and not as a block.
    QVERIFY(lines[0].right - lines[0].left < lines[2].right - lines[2].left);
    QVERIFY(lines[2].right - lines[2].left < lines[1].right - lines[1].left);
}

void FeedbackWindowTest::noteIsDrawnInRelief()
{
    auto* note = m_window->findChild<ReliefLabel*>(QStringLiteral("标签1"));
    QVERIFY(note);
    const QImage image = grabOf(note);
    int red = 0;
    int litFromAbove = 0;
    // Scanning starts at row and column 1 so that the pixel up and to the left always lies inside
    // the image.
    for (int y = 1; y < image.height(); ++y) {
        for (int x = 1; x < image.width(); ++x) {
            if (!isRed(image.pixel(x, y)))
                continue;
            ++red;
            // A red pixel with light colour up and to its left counts as lit from above.
            if (isWhite(image.pixel(x - 1, y - 1)))
                ++litFromAbove;
        }
    }
    QVERIFY2(red > 100, qPrintable(QString::number(red)));
    // At least one in twenty red pixels must be lit; with 2000 red pixels, more than 100 are
    // needed.
    QVERIFY2(litFromAbove > red / 20, qPrintable(QStringLiteral("%1 of %2").arg(litFromAbove).arg(red)));
}

void FeedbackWindowTest::picturesAreShrunkAndCentred_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QRect>("drawn");

    QTest::newRow("donation 1") << "图片框1"
                                << ":/donation_1.png" << QSize(322, 288) << QRect(9, 0, 125, 112);
    QTest::newRow("donation 2") << "图片框2"
                                << ":/donation_2.png" << QSize(440, 455) << QRect(6, 0, 108, 112);
    QTest::newRow("feedback") << "图片框3"
                              << ":/feedback.jpg" << QSize(430, 430) << QRect(0, 16, 152, 152);
}

void FeedbackWindowTest::picturesAreShrunkAndCentred()
{
    QFETCH(QString, name);
    QFETCH(QString, picture);
    QFETCH(QSize, pictureSize);
    QFETCH(QRect, drawn);

    // The resource's size is pinned so that the expected rectangles below stay valid.
    QCOMPARE(QImage(picture).size(), pictureSize);
    auto* box = m_window->findChild<PictureBox*>(name);
    QVERIFY(box);
    QCOMPARE(box->pictureRect(), drawn);

    // Inside the rectangle the picture is drawn; outside it the box shows the window's background.
    const QImage image = grabOf(box);
    // Every pixel outside the drawn rectangle must equal the window background exactly.
    const QRgb background = m_window->palette().color(QPalette::Window).rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!drawn.contains(x, y))
                QCOMPARE(image.pixel(x, y), background);
        }
    }
    // The expected picture is the source scaled straight to the drawn size with smoothing,
    // compared pixel for pixel at the drawn offset with no tolerance.
    const QImage expected = QImage(picture)
                                .scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(differingPixels(expected, image, drawn.topLeft()), 0);
}

void FeedbackWindowTest::fittingFollowsTheSmallerRatio_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QRect>("drawn");

    // A picture that already fits is not enlarged and is centred: (144 − 100) / 2 = 22 and (112 −
    // 50) / 2 = 31.
    QTest::newRow("fits: own size, centred") << QSize(100, 50) << QSize(144, 112) << QRect(22, 31, 100, 50);
    QTest::newRow("same size as the box") << QSize(144, 112) << QSize(144, 112) << QRect(0, 0, 144, 112);
    QTest::newRow("too wide only") << QSize(288, 50) << QSize(144, 112) << QRect(0, 43, 144, 25);
    // 112 / 224 = 0.5 is the smaller ratio, giving 30 × 112 placed at x = (144 − 30) / 2 = 57.
    QTest::newRow("too tall only") << QSize(60, 224) << QSize(144, 112) << QRect(57, 0, 30, 112);
    // 112 / 288 ≈ 0.389 is smaller than 144 / 322 ≈ 0.447, so the width becomes 322 × 0.389 ≈
    // 125.2, truncated to 125, at x = (144 − 125) / 2 = 9.
    QTest::newRow("width truncated") << QSize(322, 288) << QSize(144, 112) << QRect(9, 0, 125, 112);
    // Width rules with 150 / 300 = 0.5, so the height is 301 × 0.5 = 150.5, truncated to 150, at y
    // = (200 − 150) / 2 = 25.
    QTest::newRow("height truncated") << QSize(300, 301) << QSize(150, 200) << QRect(0, 25, 150, 150);
    // 152 / 430 is the smaller ratio, giving exactly 152 × 152 at y = (184 − 152) / 2 = 16.
    QTest::newRow("exact at the limit") << QSize(430, 430) << QSize(152, 184) << QRect(0, 16, 152, 152);
    // The ratio 144 / 145 turns a height of 112 into 111.2, truncated to 111; the offset (112 −
    // 111) / 2 rounds down to 0.
    QTest::newRow("one pixel too wide") << QSize(145, 112) << QSize(144, 112) << QRect(0, 0, 144, 111);
}

void FeedbackWindowTest::fittingFollowsTheSmallerRatio()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(QRect, drawn);

    QImage image(picture, QImage::Format_RGB32);
    // The picture is a solid colour, since only the fitted rectangle is checked.
    image.fill(Qt::darkGreen);
    PictureBox pictureBox(image);
    pictureBox.resize(box);
    QCOMPARE(pictureBox.pictureRect(), drawn);
}

void FeedbackWindowTest::picturesStaySharpAtDoubleDensity()
{
    auto* box = m_window->findChild<PictureBox*>(QStringLiteral("图片框1"));
    QVERIFY(box);
    const QRect drawn = box->pictureRect();

    // A canvas of twice the box size with device pixel ratio 2 lets render() paint at logical size
    // into double the pixels.
    QImage canvas(box->size() * 2, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::black);
    box->render(&canvas);

    // Each device pixel comes from the source picture, not from a 1× copy blown up.
    const QImage expected = QImage(QStringLiteral(":/donation_1.png"))
                                .scaled(drawn.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
    // The drawn offset doubles along with the pixels.
    QCOMPARE(differingPixels(expected, canvas, drawn.topLeft() * 2), 0);
}

void FeedbackWindowTest::openWindowBlocksItsParent()
{
    // The fixture's window is destroyed first so that only the window opened by exec() below is
    // modal.
    m_window.reset();
    QWidget parent;
    parent.resize(200, 100);
    auto* button = new QPushButton(QStringLiteral("GET"), &parent);
    button->setGeometry(10, 10, 80, 30);
    int clicks = 0;
    connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    // Ticks of a 1 ms timer show that the event loop keeps running while the modal window blocks
    // input.
    connect(&timer, &QTimer::timeout, &parent, [&ticks] { ++ticks; });
    timer.start();
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    // Clicks as the window system delivers them, so that modality can hold them back.
    const auto clickButton = [&] {
        // The point (50, 25) lies inside the button's 10..90 × 10..40 rectangle.
        QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, QPoint(50, 25));
    };
    clickButton();
    QCOMPARE(clicks, 1);

    bool ran = false;
    whenModalWindowOpens(
        [&](FeedbackWindow* window) {
            QCOMPARE(window->parentWidget(), &parent);
            clickButton();
            // The click made under modality must not reach the button, so the count stays at 1.
            QCOMPARE(clicks, 1);
            const int ticksBefore = ticks;
            // At least six more ticks must arrive.
            QTRY_VERIFY(ticks > ticksBefore + 5);
        },
        &ran);
    FeedbackWindow window(&parent);
    // Esc from whenModalWindowOpens rejects the window.
    QCOMPARE(window.exec(), int(QDialog::Rejected));
    QVERIFY(ran);
    QVERIFY(!window.isVisible());
    QVERIFY(parent.isEnabled());
    clickButton();
    // Once the window is closed, clicks reach the parent again.
    QCOMPARE(clicks, 2);
}

void FeedbackWindowTest::enterLeavesWindowOpen()
{
    // Both the main Return key and the keypad Enter key are tried; processEvents() lets any close
    // they queue take effect before visibility is checked.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(m_window.get(), key);
        QCoreApplication::processEvents();
        QVERIFY(m_window->isVisible());
    }
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    // The window may hide only after the key event has been handled, so the check is retried.
    QTRY_VERIFY(!m_window->isVisible());
}

void FeedbackWindowTest::feedbackButtonOpensWindowOverMainWindow()
{
    m_window.reset();
    auto sound = std::make_unique<CountingClickSound>();
    CountingClickSound* plays = sound.get();
    MainWindow mainWindow("http://127.0.0.1:1", std::move(sound));
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    auto* button = mainWindow.findChild<QPushButton*>(QStringLiteral("超级按钮1"));
    auto* pageLabel = mainWindow.findChild<QLabel*>(QStringLiteral("标签1"));
    QVERIFY(button && pageLabel);
    // The label is updated by the main window's timer, so the check waits for it.
    QTRY_COMPARE(pageLabel->text(), QStringLiteral("1/0"));

    bool ran = false;
    whenModalWindowOpens(
        [&](FeedbackWindow* window) {
            QCOMPARE(window->windowTitle(), QStringLiteral("联系客服<捐助系统>"));
            // The main window's timer goes on showing the page counters behind the modal window.
            mainWindow.pageState().totalPages = 7;
            QTRY_COMPARE(pageLabel->text(), QStringLiteral("1/7"));
        },
        &ran);
    // One click sound is expected for the click that opens the window.
    const int playsBefore = plays->plays();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(ran);
    QCOMPARE(plays->plays(), playsBefore + 1);
    // After Esc no modal window remains.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(mainWindow.isVisible());
}

void FeedbackWindowTest::controlsAreNamedForScreenReaders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("spokenName");
    QTest::addColumn<QString>("container");

    QTest::newRow("donation group") << "分组框1" << QAccessible::Grouping << "捐助中心"
                                    << "";
    // The note's spoken name is the whole text, both paragraphs included.
    QTest::newRow("note") << "标签1" << QAccessible::StaticText << QString::fromUtf8(kNote) << "分组框1";
    QTest::newRow("donation picture 1") << "图片框1" << QAccessible::Graphic << "捐助二维码一"
                                        << "分组框1";
    QTest::newRow("donation picture 2") << "图片框2" << QAccessible::Graphic << "捐助二维码二"
                                        << "分组框1";
    QTest::newRow("feedback group") << "分组框2" << QAccessible::Grouping << "bug反馈"
                                    << "";
    QTest::newRow("feedback picture") << "图片框3" << QAccessible::Graphic << "bug反馈二维码"
                                      << "分组框2";
}

void FeedbackWindowTest::controlsAreNamedForScreenReaders()
{
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, spokenName);
    QFETCH(QString, container);

    auto* control = m_window->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), spokenName);
    QVERIFY(!accessible->state().invisible);
    // An empty container again means the window itself.
    QWidget* parent = container.isEmpty() ? m_window.get() : m_window->findChild<QWidget*>(container);
    QCOMPARE(accessible->parent(), QAccessible::queryAccessibleInterface(parent));
    // The parent must list the control among its children, so a screen reader can reach it going
    // down as well as up.
    QVERIFY(accessible->parent()->indexOfChild(accessible) >= 0);
}

void FeedbackWindowTest::windowIsReadByItsTitle()
{
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_window.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Dialog);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("联系客服<捐助系统>"));
    // Only the two group boxes hang directly off the window, matching the rows with an empty
    // container.
    QCOMPARE(window->childCount(), 2);
}

QTEST_MAIN(FeedbackWindowTest)
#include "feedback_window_test.moc"
