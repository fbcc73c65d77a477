// The score-range dialog: its texts in both modes and which typed texts OK accepts.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "support/recording_prompter.h"
#include "ui/score_range_dialog.h"

using namespace quillmap;

// Drives the dialog without a user: texts go in through edit(), and accept() and reject() are
// called directly in place of button clicks. Refusals are read back from the RecordingPrompter
// handed to the dialog. The typed-text test runs once per row of its _data method, which pairs a
// mode and a text with the expected outcome. Each run makes its own prompter, so no message
// carries over from one row to the next.
class ScoreRangeDialogTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void opensWithTheTextsOfItsMode() {
        quillmap::testing::RecordingPrompter prompter;
        ScoreRangeDialog range(ScoreRangeMode::Range, prompter);
        QCOMPARE(range.windowTitle(), QStringLiteral("Set the score range of networks to save: "));
        QCOMPARE(range.edit().text(), QStringLiteral("default 2"));
        QCOMPARE(range.label().text(),
                 QStringLiteral("Save netorks scored within the specified range (eg. 2)  from "
                                "the best score:"));
        // The value before OK equals what the accepted text "default 2" gives; a typed "-1" is
        // refused, so -1 can't be mistaken for a typed range.
        QCOMPARE(range.value(), -1.0);
        ScoreRangeDialog count(ScoreRangeMode::Count, prompter);
        QCOMPARE(count.edit().text(), QStringLiteral("2000"));
        QCOMPARE(count.label().text(), QStringLiteral("The number of \nnetworks to sample"));
    }

    // The sample count offered fits the store: a store of fewer than 2000 networks would only
    // refuse the usual count ("Exceed maximum size").
    void sampleCountOfferedFitsTheStore() {
        quillmap::testing::RecordingPrompter prompter;
        QCOMPARE(ScoreRangeDialog(ScoreRangeMode::Count, prompter, nullptr, 37).edit().text(),
                 QStringLiteral("37"));
        QCOMPARE(ScoreRangeDialog(ScoreRangeMode::Count, prompter, nullptr, 5000).edit().text(),
                 QStringLiteral("2000"));
        // The store size matters in Count mode only; Range keeps its default text even with 37
        // networks.
        QCOMPARE(ScoreRangeDialog(ScoreRangeMode::Range, prompter, nullptr, 37).edit().text(),
                 QStringLiteral("default 2"));
    }

    void okAcceptsOnlyValidTexts_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        // The mode travels as an int, which a QTest column takes without registering the enum; the
        // test casts it back.
        const int range = static_cast<int>(ScoreRangeMode::Range);
        const int count = static_cast<int>(ScoreRangeMode::Count);
        QTest::newRow("default range") << range << "default 2" << true << -1.0;
        // In refused rows the value is a filler that is never compared.
        QTest::newRow("default has no count") << count << "default 2" << false << 0.0;
        QTest::newRow("count") << count << "2000" << true << 2000.0;
        QTest::newRow("real") << range << "2.5" << true << 2.5;
        QTest::newRow("leading number") << range << "3abc" << true << 3.0;
        QTest::newRow("leading blanks") << range << "  4" << true << 4.0;
        QTest::newRow("zero") << range << "0" << true << 0.0;
        // Trailing text is tolerated after 3 but not after 0, so "0abc" is refused just as "abc"
        // is.
        QTest::newRow("zero then text") << range << "0abc" << false << 0.0;
        QTest::newRow("no number") << range << "abc" << false << 0.0;
        QTest::newRow("negative") << range << "-1" << false << 0.0;
        QTest::newRow("overflow") << range << "1e999" << false << 0.0;
        QTest::newRow("tiny reads as zero") << range << "1e-999" << true << 0.0;
        // The default text must match exactly; with one blank more it has no leading number
        // either.
        QTest::newRow("default with blank") << range << "default 2 " << false << 0.0;
    }

    void okAcceptsOnlyValidTexts() {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        quillmap::testing::RecordingPrompter prompter;
        ScoreRangeDialog dialog(static_cast<ScoreRangeMode>(mode), prompter);
        // Must be shown first: the visibility check below expects a refused dialog to be still
        // open.
        dialog.show();
        dialog.edit().setText(text);
        dialog.accept();
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(dialog.isVisible(), !accepted);
        if (accepted) {
            QVERIFY(prompter.texts().empty());
            QCOMPARE(dialog.value(), value);
        } else {
            // A refusal gives exactly one message.
            QCOMPARE(prompter.texts(), std::vector<std::string>{"Invalid range"});
        }
    }

    void cancelGivesNothing() {
        quillmap::testing::RecordingPrompter prompter;
        ScoreRangeDialog dialog(ScoreRangeMode::Range, prompter);
        dialog.show();
        dialog.reject();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(ScoreRangeDialogTest)
#include "score_range_dialog_test.moc"
