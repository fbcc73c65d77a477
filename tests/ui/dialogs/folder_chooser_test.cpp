/*
 * Tests how a typed folder name is accepted, refused or created, first through acceptFolder and
 * then through the FolderDialog around it. Each test works in a fresh temporary tree with a folder
 * "current" that holds a subfolder "sub" and a file "notes.txt". A RecordingPrompter supplies the
 * answers and keeps the messages and questions for the checks, and FixedDriveKinds decides what
 * kind of drive the code believes it is on.
 */
#include "dialog_tests.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"
#include "ui/dialogs/folder_acceptance.h"
#include "ui/dialogs/folder_dialog.h"
#include "ui/dialogs/qt_prompter.h"

// Lets DriveKind be a column type of the test data below. The macro specialises a Qt template, so
// it has to stand outside the project's namespace.
Q_DECLARE_METATYPE(quillmap::DriveKind)

namespace quillmap::testing {

namespace {

// Reports one chosen kind for every path, so the messages for network, removable and CD drives can
// be tested on an ordinary disk.
class FixedDriveKinds : public DriveKinds {
  public:
    explicit FixedDriveKinds(DriveKind kind) : kind_(kind) {}
    DriveKind kindOf(const std::filesystem::path& /*path*/) const override { return kind_; }

  private:
    DriveKind kind_;
};

}  // namespace

class FolderChooserTest : public QObject {
    Q_OBJECT

  private:
    // Set only between init() and cleanup(); current() dereferences it and must not be called
    // outside a test.
    std::unique_ptr<TempDir> temp_;

    std::filesystem::path current() const { return temp_->path() / "current"; }

  private Q_SLOTS:
    // Qt Test calls this before each test and before each data row, so a folder created by one row
    // is gone from the tree the next one sees.
    void init() {
        temp_ = std::make_unique<TempDir>();
        std::filesystem::create_directories(current() / "sub");
        temp_->write("current/notes.txt", "x");
    }
    void cleanup() { temp_.reset(); }

    // What "Open" does with the typed text: the accepted folder relative to the current one
    // (empty when the dialog stays open), the message shown and the question asked.
    void openChecksTheTypedText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("question");
        const int yes = static_cast<int>(Answer::Yes);
        const int no = static_cast<int>(Answer::No);
        // "/" stands for the current folder itself, because an empty "accepted" already means that
        // the text was refused. Where no question is expected, the queued answer plays no part.
        QTest::newRow("current folder") << "" << no << "/" << "" << "";
        QTest::newRow("existing folder") << "sub" << no << "sub/" << "" << "";
        QTest::newRow("trailing separator") << "sub/" << no << "sub/" << "" << "";
        // The step up cancels "sub", so the result is the current folder, not a path that still
        // contains "..".
        QTest::newRow("parent step") << "sub/.." << no << "/" << "" << "";
        QTest::newRow("two backslashes")
            << "\\\\" << no << "" << "\\\\\nThis is not a valid folder." << "";
        // Without the C++ escapes the text is \\server\, a server name with no share after it.
        QTest::newRow("server without share")
            << "\\\\server\\" << no << "" << "\\\\server\\\nThis is not a valid folder." << "";
        QTest::newRow("a file") << "notes.txt" << no << ""
                                << "notes.txt\nThis is a file not a directory." << "";
        QTest::newRow("missing, not created")
            << "new/deep" << no << "" << ""
            << "new/deep\nThis folder does not exist.\n\nDo you want to create it?";
        QTest::newRow("missing, created")
            << "new/deep/" << yes << "new/deep/" << ""
            << "new/deep/\nThis folder does not exist.\n\nDo you want to create it?";
        // The user agrees to create the folder, but notes.txt is a file and cannot contain one.
        // This is the row that expects both a question and a message.
        QTest::newRow("below a file")
            << "notes.txt/inner" << yes << ""
            << "notes.txt/inner\nYou do not have permission\nto create this folder."
            << "notes.txt/inner\nThis folder does not exist.\n\nDo you want to create it?";
    }
    void openChecksTheTypedText() {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, accepted);
        QFETCH(QString, message);
        QFETCH(QString, question);
        RecordingPrompter prompter;
        prompter.answers = {static_cast<Answer>(answer)};
        const std::optional<std::filesystem::path> result =
            acceptFolder(typed.toStdString(), current(), prompter, FixedDriveKinds(DriveKind::Fixed));
        if (accepted.isEmpty()) {
            QVERIFY(!result.has_value());
        } else {
            QVERIFY(result.has_value());
            const std::filesystem::path expected =
                accepted == "/" ? asFolder(current()) : current() / accepted.toStdString();
            // Compared as strings, so a result without the closing separator would fail even
            // though it names the same folder.
            QCOMPARE(QString::fromStdString(result->string()),
                     QString::fromStdString(expected.string()));
            // Covers the created folder too: after a Yes, "new/deep" must really exist on disk.
            QVERIFY(std::filesystem::is_directory(*result));
        }
        QCOMPARE(QString::fromStdString(prompter.texts().empty() ? "" : prompter.texts().back()),
                 message);
        QCOMPARE(QString::fromStdString(prompter.questions.empty() ? ""
                                                                   : prompter.questions.back()),
                 question);
        // After a No not even the first level, "new", may be left behind.
        if (typed.startsWith("new") && answer != static_cast<int>(Answer::Yes)) {
            QVERIFY(!std::filesystem::exists(current() / "new"));
        }
    }

    // A folder that cannot be created is explained by the kind of drive it would be on.
    void creationFailuresFollowTheDrive_data() {
        QTest::addColumn<DriveKind>("drive");
        QTest::addColumn<QString>("message");
        QTest::newRow("removable")
            << DriveKind::Removable
            << "You cannot create this folder.\nThe medium may be write-protected.";
        QTest::newRow("remote") << DriveKind::Remote
                                << "You do not have permission to create\nthis folder on the "
                                   "network.";
        QTest::newRow("cd rom") << DriveKind::CdRom
                                << "You cannot create this folder\nas the CD ROM medium is "
                                   "read-only.";
        QTest::newRow("fixed") << DriveKind::Fixed
                               << "You do not have permission\nto create this folder.";
    }
    void creationFailuresFollowTheDrive() {
        QFETCH(DriveKind, drive);
        QFETCH(QString, message);
        RecordingPrompter prompter;
        prompter.answers = {Answer::Yes};
        // Creation below a file fails on any real disk, so the given drive kind affects only the
        // wording of the message.
        QVERIFY(!acceptFolder("notes.txt/x", current(), prompter, FixedDriveKinds(drive)));
        QCOMPARE(QString::fromStdString(prompter.texts().at(0)), "notes.txt/x\n" + message);
    }

    void anInvalidDriveIsRefused() {
        for (const DriveKind drive : {DriveKind::Unknown, DriveKind::Absent}) {
            RecordingPrompter prompter;
            // "sub" exists and would be accepted on a fixed drive; the drive kind alone causes the
            // refusal.
            QVERIFY(!acceptFolder("sub", current(), prompter, FixedDriveKinds(drive)));
            QCOMPARE(prompter.texts().at(0), std::string("sub\nThe drive is invalid."));
        }
    }

    void theSystemDrivesKnowTheTemporaryFolder() {
        QVERIFY(systemDriveKinds().kindOf(current()) != DriveKind::Unknown);
        // The path need not exist: the drive is also needed to explain why a missing folder could
        // not be created.
        QVERIFY(systemDriveKinds().kindOf(current() / "not" / "there") != DriveKind::Unknown);
    }

    // The dialog itself: its labels and filters, and "Open" that stays open after a message.
    void folderDialogStaysOpenUntilAFolderIsAccepted() {
        RecordingPrompter prompter;
        const FixedDriveKinds drives(DriveKind::Fixed);
        FolderDialog dialog(nullptr, QStringLiteral("Folder for Output"),
                            folderDialogFilters("Folder for Output"), prompter, drives);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Folder for Output"));
        QCOMPARE(dialog.labelText(QFileDialog::FileName), QStringLiteral("Folder:"));
        QCOMPARE(dialog.labelText(QFileDialog::Accept), QStringLiteral("Open"));
        QCOMPARE(dialog.nameFilters(),
                 QStringList({"Show Folders Only (.)", "All Files (*.*)"}));
        dialog.setDirectory(QString::fromStdString(current().string()));
        QVERIFY(dialog.currentFolder().endsWith('/'));
        dialog.show();
        dialog.setTypedText(QStringLiteral("notes.txt"));
        // Calls what the Open button triggers. The typed text names a file, so the dialog shows
        // the message, stays open and leaves folder() empty.
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.folder(), QString());
        QCOMPARE(prompter.texts().at(0), std::string("notes.txt\nThis is a file not a directory."));

        FolderDialog second(nullptr, QStringLiteral("Folder for Output"), {}, prompter, drives);
        second.setDirectory(QString::fromStdString(current().string()));
        second.show();
        second.setTypedText(QStringLiteral("sub"));
        second.accept();
        // The prompter is shared with the first dialog, so a size of still 1 means that the second
        // one showed no message.
        QCOMPARE(prompter.texts().size(), std::size_t{1});
        QVERIFY(!second.isVisible());
        QCOMPARE(second.result(), int(QDialog::Accepted));
        // Appending "" to a path adds the closing separator, which folder() is expected to
        // include.
        QCOMPARE(second.folder(), QString::fromStdString((current() / "sub" / "").string()));
    }
};

// The macro pastes the class name into a variable name, so it takes a plain name without a
// namespace in front.
QUILLMAP_DIALOG_SUITE(FolderChooserTest);

}  // namespace quillmap::testing

#include "folder_chooser_test.moc"
