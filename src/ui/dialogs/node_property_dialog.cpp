/*
 * Builds the form for a node's properties and keeps values_ in step with its controls. A
 * constructor first creates the controls, then open fills them and connects their signals; open
 * runs once per dialog, since a second run would connect everything twice. Choosing a type
 * replaces states and limits with that type's defaults, and readControls copies the whole form
 * into values_. The static functions run the dialog modally and return a copy of these values on
 * OK.
 */
#include "ui/dialogs/node_property_dialog.h"

#include <memory>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "model/graph_element.h"
#include "model/node_states.h"
#include "ui/dialogs/dialog_units.h"
#include "ui/dialogs/qt_prompter.h"

namespace quillmap {

namespace {

constexpr int kNameLength = 256;

// Adds text to the box's list unless it is there, and selects it.
void addAndSelect(QComboBox* box, const QString& text) {
    // Case counts: "Up" and "up" are separate entries. The boxes never insert typed text
    // themselves, so the lists grow only through this function, and without duplicates.
    int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        box->addItem(text);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

void clearText(QComboBox* box) {
    // The list keeps its entries for picking; only the selection and the text go.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
}

}  // namespace

NodePropertyDialog::NodePropertyDialog(QWidget* parent) : QDialog(parent) {
    createControls();
    NodeProperties fresh;
    fresh.statesText.clear();
    fresh.limitsText.clear();
    // A type of -1 marks a new node: open then selects the log2 type and lets chooseType fill in
    // its defaults for the texts left empty here.
    fresh.dataType = -1;
    open(fresh);
}

NodePropertyDialog::NodePropertyDialog(const NodeProperties& current, QWidget* parent)
    : QDialog(parent) {
    createControls();
    open(current);
}

std::optional<NodeProperties> NodePropertyDialog::editRowDefaults(QWidget* parent) {
    NodePropertyDialog dialog(parent);
    // Every row names its own node; the flags are a matter of single nodes.
    dialog.setWindowTitle(QStringLiteral("Nodes of the data rows"));
    // Hidden controls are still read, so the result carries the name and flags of a fresh
    // NodeProperties.
    for (QWidget* unused : std::initializer_list<QWidget*>{dialog.name_, dialog.nameLabel_,
                                                          dialog.root_, dialog.leaf_}) {
        unused->hide();
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.values();
}

std::optional<NodeProperties> NodePropertyDialog::edit(QWidget* parent,
                                                       const NodeProperties* current) {
    const std::unique_ptr<NodePropertyDialog> dialog =
        current != nullptr ? std::make_unique<NodePropertyDialog>(*current, parent)
                           : std::make_unique<NodePropertyDialog>(parent);
    if (dialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // values() refers into the dialog; the return copies it before the dialog is destroyed.
    return dialog->values();
}

QRadioButton* NodePropertyDialog::typeButton(int type) const {
    // Null for a type without a button of its own, such as DataType::kGeneCluster.
    return qobject_cast<QRadioButton*>(types_->button(type));
}

void NodePropertyDialog::createControls() {
    setWindowTitle(QString());
    const DialogUnits units(font());
    setFixedSize(units.size(164, 194));

    const auto label = [&](const char* text, QRect where) {
        auto* shown = new QLabel(QString::fromLatin1(text), this);
        shown->setWordWrap(true);
        shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        shown->setGeometry(where);
        return shown;
    };
    const auto comboRect = [&](int x, int y, int width) {
        // A combo box of the current style may need more height than the form's 13 units, so the
        // larger of the two is used.
        QRect where = units.rect(x, y, width, 13);
        where.setHeight(std::max(where.height(), QComboBox().sizeHint().height()));
        return where;
    };

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("name"));
    name_->setMaxLength(kNameLength);
    name_->setGeometry(units.rect(53, 5, 77, 13));
    states_ = new QComboBox(this);
    states_->setObjectName(QStringLiteral("states"));
    states_->setEditable(true);
    states_->setInsertPolicy(QComboBox::NoInsert);
    states_->addItems({QStringLiteral("down,constant,up"), QStringLiteral("active, inactive")});
    states_->setGeometry(comboRect(53, 28, 89));
    nameLabel_ = label("Node Name", units.rect(9, 8, 40, 10));
    label("Node State", units.rect(9, 31, 39, 9));

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    ok_->setGeometry(units.rect(21, 170, 39, 11));
    cancel_ = new QPushButton(QStringLiteral("Cancle"), this);
    cancel_->setGeometry(units.rect(92, 170, 39, 11));

    // The buttons' ids are the data types themselves, so checkedId() gives the type directly, or
    // -1 when none is checked.
    types_ = new QButtonGroup(this);
    const struct {
        int type;
        const char* text;
        QRect where;
    } buttons[] = {
        {DataType::kLog2Expression, "log2 (expression)", units.rect(53, 106, 69, 10)},
        {DataType::kExpression, "expression", units.rect(53, 120, 49, 10)},
        {DataType::kString, "string", units.rect(53, 134, 33, 10)},
        {DataType::kContinuousValue, "continuous value", units.rect(53, 148, 70, 10)},
    };
    for (const auto& button : buttons) {
        auto* radio = new QRadioButton(QString::fromLatin1(button.text), this);
        QRect where = button.where;
        where.setWidth(std::max(where.width(), radio->sizeHint().width()));
        radio->setGeometry(where);
        types_->addButton(radio, button.type);
    }

    label("Discritization Limit", units.rect(9, 58, 40, 22));
    limits_ = new QComboBox(this);
    limits_->setObjectName(QStringLiteral("limits"));
    limits_->setEditable(true);
    limits_->setInsertPolicy(QComboBox::NoInsert);
    limits_->addItems({QStringLiteral("-1,1"), QStringLiteral("0.5,2")});
    limits_->setGeometry(comboRect(53, 58, 89));
    label("State Data Type", units.rect(9, 109, 29, 33));

    root_ = new QCheckBox(QStringLiteral("Root Node"), this);
    root_->setGeometry(units.rect(7, 85, 47, 12));
    leaf_ = new QCheckBox(QStringLiteral("Leaf Node"), this);
    leaf_->setGeometry(units.rect(55, 84, 47, 12));
    linearParent_ = new QCheckBox(QStringLiteral("Linear Parent"), this);
    linearParent_->setGeometry(units.rect(105, 84, 53, 11));
    // The box stays hidden but is filled and read like the others, so the flag survives an edit.
    linearParent_->hide();
    // Has to come last, because it measures and moves only the controls that exist by now.
    makeRoomForLabels(units.rect(53, 0, 1, 1).left());
}

void NodePropertyDialog::makeRoomForLabels(int controlsLeft) {
    // The form was laid out for a smaller font: a label's longest word ("Discritization") may
    // not fit the label column. The label grows and the controls move right by what it needs.
    int needed = 0;
    QList<QLabel*> labels = findChildren<QLabel*>();
    for (QLabel* shown : labels) {
        int widest = 0;
        for (const QString& word : shown->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            widest = std::max(widest, shown->fontMetrics().horizontalAdvance(word));
        }
        // Labels wrap between words, so the widest word decides. With a label at 18, a word 100
        // wide and controls at 106, 18 + 100 + 8 - 106 makes 20 pixels needed.
        needed = std::max(needed, shown->x() + widest + 8 - controlsLeft);
    }
    if (needed <= 0) {
        return;
    }
    // Controls left of the column, such as "Root Node" and "OK", stay in place; the window then
    // grows by the same amount, so the moved ones still fit.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QLabel*>(control) != nullptr) {
            control->resize(control->width() + needed, control->height());
        } else if (control->x() >= controlsLeft) {
            control->move(control->x() + needed, control->y());
        }
    }
    setFixedSize(width() + needed, height());
}

void NodePropertyDialog::open(const NodeProperties& values) {
    values_ = values;
    name_->setText(toQString(values.name));
    // No button exists for -1 or a gene cluster; both cases are settled further down.
    if (QAbstractButton* button = types_->button(values.dataType)) {
        button->setChecked(true);
    }
    root_->setChecked(values.rootNode);
    leaf_->setChecked(values.leafNode);
    linearParent_->setChecked(values.linearParent);

    if (!values.statesText.empty()) {
        addAndSelect(states_, toQString(values.statesText));
    } else {
        addAndSelect(states_, QStringLiteral("down,constant,up"));
    }
    if (!values.limitsText.empty()) {
        addAndSelect(limits_, toQString(values.limitsText));
    } else {
        // Without limits the box starts disabled; choosing a type later can enable it again.
        limits_->setEnabled(false);
        clearText(limits_);
    }
    if (values.dataType == -1) {
        types_->button(DataType::kLog2Expression)->setChecked(true);
        // Checking a button from code does not emit idClicked, so the defaults must be applied by
        // a direct call.
        chooseType(DataType::kLog2Expression);
    } else if (values.dataType == DataType::kGeneCluster) {
        // A gene cluster is shown as log2, with the other types disabled. chooseType is not
        // called, so the node keeps its own states and limits, and values() reports the log2 type.
        types_->button(DataType::kLog2Expression)->setChecked(true);
        for (QAbstractButton* button : types_->buttons()) {
            button->setEnabled(types_->id(button) == DataType::kLog2Expression);
        }
    }
    root_->setChecked(values.rootNode);
    // Brings values_ in line with what was filled in above, such as default states for an empty
    // text.
    readControls();

    // Connected only after the filling, so that half-filled controls are not read back. The limits
    // box has no connection: its text arrives with the next readControls, at the latest on OK.
    connect(name_, &QLineEdit::textChanged, this, [this] { readControls(); });
    connect(states_, &QComboBox::editTextChanged, this, [this] { readControls(); });
    connect(types_, &QButtonGroup::idClicked, this, [this](int type) { chooseType(type); });
    connect(root_, &QCheckBox::toggled, this, [this](bool on) { values_.rootNode = on; });
    connect(leaf_, &QCheckBox::toggled, this, [this](bool on) { values_.leafNode = on; });
    connect(linearParent_, &QCheckBox::toggled, this,
            [this](bool on) { values_.linearParent = on; });
    connect(ok_, &QPushButton::clicked, this, [this] {
        readControls();
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Overwrites whatever the user typed for states and limits, even when the type already checked is
// clicked again. A type without defaults changes nothing.
void NodePropertyDialog::chooseType(int type) {
    const std::optional<DataTypeDefaults> defaults = dataTypeDefaults(type);
    if (!defaults) {
        return;
    }
    if (defaults->states) {
        addAndSelect(states_, toQString(*defaults->states));
    } else {
        clearText(states_);
    }
    if (defaults->limits) {
        addAndSelect(limits_, toQString(*defaults->limits));
        limits_->setEnabled(true);
    } else {
        // A string has no limits; a continuous value gets the user's own.
        limits_->setEnabled(type == DataType::kContinuousValue);
        clearText(limits_);
    }
    // Setting the states has already triggered a read, but with the old limits; this one takes in
    // the final state of both.
    readControls();
}

void NodePropertyDialog::readControls() {
    values_.name = toStdString(name_->text());
    values_.statesText = toStdString(states_->currentText());
    values_.dataType = types_->checkedId();
    values_.limitsText = toStdString(limits_->currentText());
    values_.rootNode = root_->isChecked();
    values_.leafNode = leaf_->isChecked();
    values_.linearParent = linearParent_->isChecked();
}

NodeProperties currentNodeProperties(const BnNode& node) {
    NodeProperties values;
    values.name = node.name;
    values.statesText = statesText(node);
    values.dataType = node.dataType;
    // An empty text here makes open disable the limits box.
    values.limitsText = limitsText(node);
    values.rootNode = node.noParents();
    values.leafNode = node.noChildren();
    values.linearParent = node.linearParent;
    return values;
}

}  // namespace quillmap
