// Inside the settings unit: the stored values, shared by the accessors and
// the settings file reader and writer.
#pragma once

#include "settings.h"

struct SettingValue {
    QString s;    // String
    int i = 0;    // Int, Bool
    float f = 0;  // Float
    int a = 0;    // Pair: width; font status: italic flag
    int b = 0;    // Pair: height; font status: bold flag
};

struct SettingsStore {
    SettingValue v[SK_COUNT];
    int keyLength[SK_COUNT] = {};
    int fontWeight = 50;
    int printWeight = 0;  // 0 until a PRINT_XFT_STATUS line has been read
    QString loaderTempDir = QStringLiteral("/tmp");
    QString filePath;
};

SettingsStore &settingsStore();
