/*
 * Builds the Keys dialog, with one row per ride action holding a key-capture button and a combo
 * box of controller buttons. The dialog edits its own copy of the bindings. A capture button
 * reports the code it took through keyCaptured. The dialog refuses a zero code or a key another
 * action holds through the injected message-box function, and otherwise stores the key and shows
 * it on the button. Combo box choices go through the same clash check, and Defaults resets the
 * copy and shows it again. The caller reads controls() after the dialog closes.
 */
#include "launcher/ControlsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "launcher/ScanCodes.h"
#include "records/StoredOptions.h"

namespace {

const char* const kCaption = "Keys";

}  // namespace

TKeyCaptureButton::TKeyCaptureButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] { startCapture(); });
}

void TKeyCaptureButton::setKey(uint32_t scanCode) {
    // Setting a key also ends any capture, so the button shows a key name again rather than the
    // prompt.
    key = scanCode;
    capturing = false;
    setText(scanCodeName(key));
}

void TKeyCaptureButton::startCapture() {
    capturing = true;
    setText("Press a key...");
    // Focus makes the next key press arrive in this button's event(); losing focus cancels the
    // capture.
    setFocus(Qt::OtherFocusReason);
}

bool TKeyCaptureButton::event(QEvent* event) {
    if (capturing && event->type() == QEvent::ShortcutOverride) {
        event->accept();  // no shortcut or default button takes the key being captured
        return true;
    }
    if (capturing && event->type() == QEvent::KeyPress) {
        auto* press = static_cast<QKeyEvent*>(event);
        press->accept();
        // Auto-repeats of a held key are swallowed without being taken, so the capture waits for a
        // fresh press.
        if (press->isAutoRepeat()) return true;
        const uint32_t code = scanCodeOfKeyEvent(*press);
        setKey(key);  // the dialog shows the new key once it has taken it
        emit keyCaptured(code);
        return true;
    }
    return QPushButton::event(event);
}

void TKeyCaptureButton::focusOutEvent(QFocusEvent* event) {
    // Looking elsewhere gives up the capture; the key stays as it was.
    if (capturing) setKey(key);
    QPushButton::focusOutEvent(event);
}

TControlsDialog::TControlsDialog(const TRideControls& controls, MessageBoxFunction function, QWidget* parent)
    : QDialog(parent), bindings(controls), messageBox(std::move(function)) {
    setObjectName("ControlsDialog");
    setWindowTitle(kCaption);

    auto* grid = new QGridLayout;
    auto heading = [this](const char* text) {
        auto* made = new QLabel(text, this);
        QFont font = made->font();
        font.setUnderline(true);
        made->setFont(font);
        return made;
    };
    grid->addWidget(heading("Keyboard"), 0, 1);
    grid->addWidget(heading("Controller"), 0, 2);
    for (int action = 0; action < kRideActionCount; ++action) {
        auto* name = new QLabel(actionName(action), this);
        keyButtons[action] = new TKeyCaptureButton(this);
        keyButtons[action]->setObjectName(QString("KeyButton%1").arg(action));
        // With auto-default off, focusing a key button does not make it the dialog's default
        // button.
        keyButtons[action]->setAutoDefault(false);
        keyButtons[action]->setMinimumWidth(110);
        keyButtons[action]->setAccessibleName(actionName(action) + ", key");
        keyButtons[action]->setToolTip("Click, then press the key for \"" + actionName(action) + "\"");
        name->setBuddy(keyButtons[action]);
        padBoxes[action] = new QComboBox(this);
        padBoxes[action]->setObjectName(QString("PadBox%1").arg(action));
        padBoxes[action]->setAccessibleName(actionName(action) + ", controller button");
        // Item i of the box is pad button i, so a box index and a pad button number are the same
        // value.
        for (uint32_t button = 0; button < kEnginePadButtonCount; ++button) padBoxes[action]->addItem(padButtonName(button));
        grid->addWidget(name, action + 1, 0);
        grid->addWidget(keyButtons[action], action + 1, 1);
        grid->addWidget(padBoxes[action], action + 1, 2);
        connect(keyButtons[action], &TKeyCaptureButton::keyCaptured, this,
                [this, action](uint32_t code) { setKey(action, code); });
        // activated comes only from the user's choice, and it also comes when the user picks the
        // current item again.
        connect(padBoxes[action], &QComboBox::activated, this, [this, action](int index) { setPadButton(action, index); });
    }

    auto* stick = new QLabel("The left stick always steers as well.", this);

    auto* buttons = new QDialogButtonBox(this);
    ButtonDefaults = buttons->addButton("Defaults", QDialogButtonBox::ResetRole);
    ButtonOk = buttons->addButton(QDialogButtonBox::Ok);
    ButtonCancel = buttons->addButton(QDialogButtonBox::Cancel);
    for (QPushButton* button : {ButtonDefaults, ButtonOk, ButtonCancel}) button->setAutoDefault(false);
    ButtonDefaults->setToolTip("The keys and buttons the game came with");
    connect(ButtonDefaults, &QPushButton::clicked, this, [this] { restoreDefaults(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(stick);
    layout->addWidget(buttons);
    setLayout(layout);
    showBindings(bindings);
}

void TControlsDialog::showBindings(const TRideControls& controls) {
    for (int action = 0; action < kRideActionCount; ++action) {
        keyButtons[action]->setKey(controls.keys[action]);
        // The box sends no signals while its index is set from the bindings.
        const QSignalBlocker quiet(padBoxes[action]);
        padBoxes[action]->setCurrentIndex(static_cast<int>(controls.pad[action]));
    }
}

void TControlsDialog::setKey(int action, uint32_t scanCode) {
    // The button set its old key before emitting, so on refusal it keeps showing the key that is
    // still bound.
    if (scanCode == 0) {
        messageBox(QMessageBox::Warning, kCaption, "The game can't read this key. Please choose another one.");
        return;
    }
    const int other = actionWithKey(bindings, scanCode, action);
    // When another action already holds this key, the copy is left as it was and the warning names
    // that action.
    if (other >= 0) {
        messageBox(QMessageBox::Warning, kCaption,
                   QString("%1 is already the key for \"%2\". Please choose another one, or change that one first.")
                       .arg(scanCodeName(scanCode), actionName(other)));
        return;
    }
    bindings.keys[action] = scanCode;
    keyButtons[action]->setKey(scanCode);
}

void TControlsDialog::setPadButton(int action, int index) {
    const auto button = static_cast<uint32_t>(index);
    // Choosing the current button again changes nothing and raises no clash with itself.
    if (button == bindings.pad[action]) return;
    const int other = actionWithPadButton(bindings, button, action);
    if (other >= 0) {
        {
            // Before the warning, the box goes back to the stored button with its signals blocked,
            // so the reset does not re-enter this slot.
            const QSignalBlocker quiet(padBoxes[action]);
            padBoxes[action]->setCurrentIndex(static_cast<int>(bindings.pad[action]));
        }
        messageBox(QMessageBox::Warning, kCaption,
                   QString("%1 is already the button for \"%2\". Please choose another one, or change that one first.")
                       .arg(padButtonName(button), actionName(other)));
        return;
    }
    bindings.pad[action] = button;
}

void TControlsDialog::restoreDefaults() {
    // A default TRideControls carries the bindings the game came with; like any edit, they are
    // kept only if the dialog is accepted.
    bindings = TRideControls{};
    showBindings(bindings);
}
