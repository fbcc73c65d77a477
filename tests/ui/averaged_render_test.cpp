// "quillmap-gui --render FILE.matrix" draws the averaged graph exactly as the view shows it.
#include <QImage>
#include <QProcess>
#include <QSlider>
#include <QTest>

#include "averaged_view_fixture.h"
#include "support/temp_dir.h"
#include "ui/averaged_graph_canvas.h"
#include "ui/averaged_graph_painter.h"
#include "ui/cmatrix_reprent_view.h"

using namespace quillmap;

namespace {

// Runs the GUI program as a child process on a saved averaged network and compares the picture it
// writes with a grab of the live view. Both sides start from the same fixture document: the child
// reads it from a temporary folder, while the view shows it in this process at the slider position
// matching the threshold. The other test covers SVG output and the exit codes: 0 for success, 1
// for a broken file and 2 for bad arguments.
int render(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(QUILLMAP_GUI_PROGRAM), arguments);
    // This also fails when the program cannot be started. The result -1 differs from the exit
    // codes 0, 1 and 2 that the tests expect.
    if (!process.waitForFinished(60000)) {
        return -1;
    }
    return process.exitCode();
}

QString text(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

class AveragedRenderTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Qt Test runs the test below once per row. The slider position is 100 * (1 - threshold), so
    // 0.8 pairs with 20, and the default row expects 0.6 at position 40.
    void pictureEqualsTheViewAtItsThreshold_data() {
        QTest::addColumn<QString>("threshold");  // empty: the default
        QTest::addColumn<int>("position");
        QTest::newRow("default") << QString() << 40;
        QTest::newRow("top") << QStringLiteral("1") << 0;
        QTest::newRow("bottom") << QStringLiteral("0") << 100;
        QTest::newRow("between") << QStringLiteral("0.8") << 20;
    }

    void pictureEqualsTheViewAtItsThreshold() {
        QFETCH(QString, threshold);
        QFETCH(int, position);
        quillmap::testing::AveragedFixture fixture;
        quillmap::testing::TempDir folder;
        const auto matrix = folder.path() / "three.matrix";
        QVERIFY(fixture.document.saveDocument(text(matrix)));
        const auto picture = folder.path() / "three.png";
        QStringList arguments{QStringLiteral("--render"), text(matrix), QStringLiteral("-o"),
                              text(picture)};
        if (!threshold.isEmpty()) {
            arguments << QStringLiteral("--threshold") << threshold;
        }
        QCOMPARE(render(arguments), 0);
        // Both images are brought to one pixel format, since images of different formats do not
        // compare equal. A file that failed to load stays null through the conversion and is
        // caught next.
        const QImage rendered = QImage(text(picture)).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!rendered.isNull());
        QCOMPARE(rendered.size(), averagedPictureArea(fixture.document.core().averaged()).size());

        CMatrixReprentView view(fixture.document);
        view.slider().setValue(position);
        // The extra width and height leave room for the controls around the canvas, so that the
        // grabbed rectangle can hold the whole picture.
        view.resize(rendered.width() + 300, rendered.height() + 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage shown = view.canvas()
                                 .grab(QRect(QPoint(0, 0), rendered.size()))
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), rendered.size());
        QVERIFY(shown == rendered);
    }

    void svgAndBadArguments() {
        quillmap::testing::AveragedFixture fixture;
        quillmap::testing::TempDir folder;
        const auto matrix = folder.path() / "three.matrix";
        QVERIFY(fixture.document.saveDocument(text(matrix)));
        const auto svg = folder.path() / "three.svg";
        QCOMPARE(render({QStringLiteral("--render"), text(matrix), QStringLiteral("-o"), text(svg)}),
                 0);
        QVERIFY(std::filesystem::file_size(svg) > 0);
        const auto png = text(folder.path() / "x.png");
        // Not a number, above 1, below 0, and empty. An empty value given explicitly is refused,
        // unlike leaving the option out.
        for (const char* bad : {"abc", "1.5", "-0.1", ""}) {
            QCOMPARE(render({QStringLiteral("--render"), text(matrix), QStringLiteral("--threshold"),
                             QString::fromUtf8(bad), QStringLiteral("-o"), png}),
                     2);
        }
        // A threshold means nothing for a network file.
        QCOMPARE(render({QStringLiteral("--render"), text(folder.path() / "net.bn"),
                         QStringLiteral("--threshold"), QStringLiteral("0.5"), QStringLiteral("-o"),
                         png}),
                 2);
        // A broken averaged file fails without a picture.
        const auto broken = folder.write("broken.matrix", "3\n");
        QCOMPARE(render({QStringLiteral("--render"), text(broken), QStringLiteral("-o"), png}), 1);
        // The failing runs above share this output path, so its absence covers them too.
        QVERIFY(!std::filesystem::exists(png.toStdString()));
    }
};

QTEST_MAIN(AveragedRenderTest)
#include "averaged_render_test.moc"
