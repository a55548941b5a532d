// The launcher's one built-in skin, applied to the whole application.
#pragma once

#include <QString>

class QApplication;

struct TSkin {
    QString name;
    QString styleSheet;
};

// "Nautilus (internal)": deep-sea blue tabs and button with silver captions around a pale
// sand-and-foam face; black lists and drop-downs with silver text.
const TSkin& builtInSkin();

// Makes the built-in skin the active one.
void applyBuiltInSkin(QApplication& application);
