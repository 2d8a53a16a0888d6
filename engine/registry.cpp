// Registry values, kept in an INI file in the user's configuration folder:
// $XDG_CONFIG_HOME/Kalmio/registry.ini, else ~/.config/Kalmio/registry.ini.
// Sections follow the key paths the callers give ("software\TWN\Kalmio\main"
// under the root key); each value carries its type.
#include "toolbox.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Every stored value starts with one of these tags. Readers check the tag before parsing, so a
// value written as a string and read as a number gives REG_ERR_TYPE instead of a guessed number.
const char kNumberTag[] = "dword:";
const char kStringTag[] = "sz:";

std::optional<QString> RegistryFile()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    QString base;
    // XDG_CONFIG_HOME counts only when it is an absolute path. An unset, empty or relative value
    // falls through to HOME.
    if (xdg && xdg[0] == '/') {
        base = QString::fromLocal8Bit(xdg);
    } else if (const char *home = std::getenv("HOME"); home && home[0]) {
        base = QString::fromLocal8Bit(home) + QStringLiteral("/.config");
    } else {
        // With neither variable usable there is no file to open; Locate reports this as
        // REG_ERR_IO.
        return std::nullopt;
    }
    return base + QStringLiteral("/Kalmio/registry.ini");
}

// "HKEY_CURRENT_USER/software/TWN/Kalmio/main/Path"
std::optional<QString> SettingsKey(int rootKey, const char *subKey, const char *valueName)
{
    // Only the two root keys name a section. Any other rootKey, like a null subKey, gives nullopt,
    // which Locate reports as REG_ERR_ARGUMENT.
    const char *root = rootKey == REGKEY_HKCU ? "HKEY_CURRENT_USER"
                       : rootKey == REGKEY_HKLM ? "HKEY_LOCAL_MACHINE"
                                                : nullptr;
    if (!root || !subKey) {
        return std::nullopt;
    }
    QString key = QString::fromUtf8(subKey);
    // Backslashes become slashes so that QSettings nests each path part as a group. For example,
    // REGKEY_HKCU, "software\TWN\Kalmio\main" and "Path" give the key shown above.
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A null value name and an empty one both map to "(Default)", so either spelling addresses the
    // same entry.
    QString name = valueName && valueName[0] ? QString::fromUtf8(valueName)
                                             : QStringLiteral("(Default)");
    return QString::fromLatin1(root) + QLatin1Char('/') + key + QLatin1Char('/') + name;
}

// Where a value lives: the settings file and the key inside it.
struct Location {
    QString file;
    QString key;
};

// *where is filled only on success. The key is checked before the file, so a bad root key reports
// REG_ERR_ARGUMENT even when no configuration folder can be found.
int Locate(int rootKey, const char *subKey, const char *valueName, Location *where)
{
    std::optional<QString> key = SettingsKey(rootKey, subKey, valueName);
    if (!key) {
        return REG_ERR_ARGUMENT;
    }
    std::optional<QString> file = RegistryFile();
    if (!file) {
        return REG_ERR_IO;
    }
    *where = Location{*file, *key};
    return 0;
}

// The stored value with its type tag, or the error that stands for it.
int Read(int rootKey, const char *subKey, const char *valueName, QByteArray *stored)
{
    Location where;
    if (int r = Locate(rootKey, subKey, valueName, &where); r < 0) {
        return r;
    }
    // A new QSettings for each call reads the file as it is on disk, so a value written by an
    // earlier Write is seen.
    QSettings settings(where.file, QSettings::IniFormat);
    QVariant value = settings.value(where.key);
    // A file that cannot be read and a key that is absent both report REG_ERR_MISSING.
    if (settings.status() != QSettings::NoError || !value.isValid()) {
        return REG_ERR_MISSING;
    }
    *stored = value.toByteArray();
    return 0;
}

int Write(int rootKey, const char *subKey, const char *valueName, const QByteArray &stored)
{
    Location where;
    if (int r = Locate(rootKey, subKey, valueName, &where); r < 0) {
        return r;
    }
    QSettings settings(where.file, QSettings::IniFormat);
    settings.setValue(where.key, stored);
    // sync() writes the file at once so that status() tells whether the write reached the disk; a
    // failure becomes REG_ERR_IO.
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : REG_ERR_IO;
}

}  // namespace

// The trailing int is ignored. "dword:42" yields 42. "dword:" or "dword:-1" fails toUInt, gives
// REG_ERR_TYPE and leaves *value unchanged.
int RegReadULong(int rootKey, const char *subKey, const char *valueName, unsigned *value, int)
{
    if (!value) {
        return REG_ERR_ARGUMENT;
    }
    QByteArray stored;
    if (int r = Read(rootKey, subKey, valueName, &stored); r < 0) {
        return r;
    }
    if (!stored.startsWith(kNumberTag)) {
        return REG_ERR_TYPE;
    }
    bool ok = false;
    unsigned number = stored.mid(static_cast<qsizetype>(std::strlen(kNumberTag))).toUInt(&ok);
    if (!ok) {
        return REG_ERR_TYPE;
    }
    *value = number;
    return 0;
}

int RegWriteULong(int rootKey, const char *subKey, const char *valueName, unsigned value, int)
{
    // Stored as the tag followed by decimal text, e.g. 42 becomes "dword:42", the form
    // RegReadULong parses back.
    return Write(rootKey, subKey, valueName, QByteArray(kNumberTag) + QByteArray::number(value));
}

// Sizes count the terminating NUL. With a null buffer the call only reports the size, so a caller
// can ask first and allocate after.
int RegReadString(int rootKey, const char *subKey, const char *valueName, char *buffer,
                  unsigned bufferSize, unsigned *realStringSize)
{
    QByteArray stored;
    if (int r = Read(rootKey, subKey, valueName, &stored); r < 0) {
        return r;
    }
    if (!stored.startsWith(kStringTag)) {
        return REG_ERR_TYPE;
    }
    QByteArray text = stored.mid(static_cast<qsizetype>(std::strlen(kStringTag)));
    // One is added for the terminator: "sz:abc" gives size 4.
    unsigned long long size = static_cast<unsigned long long>(text.size()) + 1;
    // The size must fit in the unsigned out-parameter.
    if (size > 0xFFFFFFFFull) {
        return REG_ERR_SIZE;
    }
    if (realStringSize) {
        *realStringSize = static_cast<unsigned>(size);
    }
    if (!buffer) {
        return 0;
    }
    // Nothing is copied into a buffer that is too small, but *realStringSize is already set, so
    // the caller can retry with enough room.
    if (size > bufferSize) {
        return REG_ERR_SIZE;
    }
    std::memcpy(buffer, text.constData(), static_cast<size_t>(size));   // with its terminator
    return 0;
}

int RegWriteString(int rootKey, const char *subKey, const char *valueName, const char *value)
{
    if (!value) {
        return REG_ERR_ARGUMENT;
    }
    // QByteArray(value) stops at the first NUL, so stored text never holds an embedded NUL.
    return Write(rootKey, subKey, valueName, QByteArray(kStringTag) + QByteArray(value));
}
