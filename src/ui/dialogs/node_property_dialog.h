#pragma once

#include <optional>

#include <QDialog>

#include "editing/node_properties.h"
#include "model/bn_node.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quillmap {

// The node property dialog: name, states, state data type, discretization limits and the
// root, leaf and (hidden) linear-parent flags of a node. It checks nothing itself: createNodeAt
// and changeNodeProperties do, and speak through the document's prompter.
class NodePropertyDialog : public QDialog {
  public:
    // For a new node: "log2 (expression)" with its states and limits.
    explicit NodePropertyDialog(QWidget* parent = nullptr);
    // For an existing node (its current values; dataType 4 for a gene-cluster node).
    explicit NodePropertyDialog(const NodeProperties& current, QWidget* parent = nullptr);

    // The values as last read from the controls; the type is -1 when no button is selected.
    const NodeProperties& values() const { return values_; }

    // Shows the dialog modally; the values on OK, nothing on "Cancle". Without current the
    // dialog is for a new node.
    static std::optional<NodeProperties> edit(QWidget* parent, const NodeProperties* current);

    // The same dialog for the nodes of every data row of a new network: states, type and
    // limits with the defaults of a new node; no name and no flags.
    static std::optional<NodeProperties> editRowDefaults(QWidget* parent);

    // The controls, for the window's tests.
    QLineEdit* nameBox() const { return name_; }
    QComboBox* statesBox() const { return states_; }
    QComboBox* limitsBox() const { return limits_; }
    QRadioButton* typeButton(int type) const;
    QCheckBox* rootBox() const { return root_; }
    QCheckBox* leafBox() const { return leaf_; }
    QCheckBox* linearParentBox() const { return linearParent_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    void createControls();
    void makeRoomForLabels(int controlsLeft);
    void open(const NodeProperties& values);
    void chooseType(int type);
    void readControls();

    NodeProperties values_;
    QLineEdit* name_ = nullptr;
    QWidget* nameLabel_ = nullptr;
    QComboBox* states_ = nullptr;
    QComboBox* limits_ = nullptr;
    QButtonGroup* types_ = nullptr;
    QCheckBox* root_ = nullptr;
    QCheckBox* leaf_ = nullptr;
    QCheckBox* linearParent_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The values the dialog opens with for an existing node.
NodeProperties currentNodeProperties(const BnNode& node);

}  // namespace quillmap
