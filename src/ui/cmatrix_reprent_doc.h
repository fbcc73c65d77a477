#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

class QLabel;

#include "averaging/averaged_document.h"

namespace quillmap {

// The averaged-network document of the desktop application: a Qt shell over AveragedDocument.
// Its graph view comes later; for now the window shows the document's name and store size.
class CMatrixReprentDoc : public QObject {
    Q_OBJECT

  public:
    CMatrixReprentDoc(Prompter& prompter, ApplicationState& state, QObject* parent = nullptr);

    AveragedDocument& core() { return document_; }
    const QString& pathName() const { return pathName_; }
    QString title() const;
    bool isModified() const { return document_.modified(); }

    void newDocument();
    bool openDocument(const QString& path);
    bool saveDocument(const QString& path);

  Q_SIGNALS:
    void changed();

  private:
    AveragedDocument document_;
    QString pathName_;
};

// Placeholder window of an averaged-network document.
class CMatrixReprentView : public QWidget {
    Q_OBJECT

  public:
    explicit CMatrixReprentView(CMatrixReprentDoc& document, QWidget* parent = nullptr);
    CMatrixReprentDoc& document() { return document_; }

  private:
    void refresh();
    CMatrixReprentDoc& document_;
    QLabel* text_;
};

}  // namespace quillmap
