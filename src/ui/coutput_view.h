#pragma once

#include <QWidget>

#include "editing/update_hint.h"

class QLineEdit;

namespace quillmap {

class CVukoDoc;

// The output view of a network document ("Output / Result"): shows the network's output
// result as text. Mode 0 shows nothing, mode 2 one value.
class COutPutView : public QWidget {
    Q_OBJECT

  public:
    explicit COutPutView(CVukoDoc& document, QWidget* parent = nullptr);

    CVukoDoc& document() { return document_; }
    int displayMode() const { return mode_; }
    // Setting a mode drops the edit control; mode 2 makes a new one over the whole view.
    void setDisplayMode(int mode);
    // The text shown, empty in mode 0.
    QString shownText() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void onDocumentUpdated(UpdateHint hint);
    void refresh();

    CVukoDoc& document_;
    int mode_ = 0;
    QLineEdit* edit_ = nullptr;
};

}  // namespace quillmap
