#pragma once
// The hot-key field of the settings panel: pressing a combination records
// it at once as the numeric shortcut (key's virtual-key code plus Shift,
// Ctrl and Alt bits). Backspace or Delete alone clears it. Only combinations
// with Ctrl or Alt and without the Super key are hot keys; any other, and
// keys the shortcut text cannot name, are refused and leave the field as it
// was.

#include <QLineEdit>

class TKHotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TKHotKeyEdit(QWidget *aParent = nullptr);

    int HotKey() const { return FHotKey; }
    void SetHotKey(int aShortCut); // does not emit HotKeyChanged

signals:
    void HotKeyChanged(int aShortCut);

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;
    bool event(QEvent *aEvent) override;

private:
    void ShowValue();
    int FHotKey = 0;
};
