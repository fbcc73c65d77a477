#pragma once

#include <QSettings>

#include "support/temp_dir.h"

namespace quillmap::testing {

// While it lives, the application's settings (the recent-file list among them) go to a folder
// of the test's own instead of the user's.
class PrivateSettings {
  public:
    PrivateSettings() {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope,
                               QString::fromStdString(folder_.path().string()));
        }
    }

  private:
    TempDir folder_;
};

}  // namespace quillmap::testing
