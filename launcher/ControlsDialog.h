// The "Keys" dialog: a key and a controller button for each of the five ride actions.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include <functional>

#include "game/RideOptions.h"

class QComboBox;

// A button that shows a key's name and, once clicked, takes the next key pressed, whatever it is
// (Escape, Enter and Tab included, which would otherwise close the dialog or move on).
class TKeyCaptureButton : public QPushButton {
    Q_OBJECT
public:
    explicit TKeyCaptureButton(QWidget* parent);
    void setKey(uint32_t scanCode);
    bool isCapturing() const { return capturing; }

signals:
    // 0 for a key the engine does not know.
    void keyCaptured(uint32_t scanCode);

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void startCapture();
    uint32_t key = 0;
    bool capturing = false;
};

class TControlsDialog : public QDialog {
    Q_OBJECT
public:
    using MessageBoxFunction = std::function<void(QMessageBox::Icon icon, const QString& caption, const QString& text)>;
    TControlsDialog(const TRideControls& controls, MessageBoxFunction messageBox, QWidget* parent = nullptr);

    // The bindings as the dialog shows them; the caller keeps them only when it was accepted.
    const TRideControls& controls() const { return bindings; }

    TKeyCaptureButton* keyButton(int action) const { return keyButtons[action]; }
    QComboBox* padBox(int action) const { return padBoxes[action]; }
    QPushButton* ButtonDefaults;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

private:
    void setKey(int action, uint32_t scanCode);
    void setPadButton(int action, int index);
    void restoreDefaults();
    void showBindings(const TRideControls& controls);

    TRideControls bindings;
    MessageBoxFunction messageBox;
    TKeyCaptureButton* keyButtons[kRideActionCount];
    QComboBox* padBoxes[kRideActionCount];
};
