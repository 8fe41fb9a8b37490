#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class IniFileLock;
class SettingsKey;

// A Windows-style INI file such as cman.ini: sections and keys are found
// without regard to case, text is UTF-8, surrounding spaces of a value are
// not kept, nor are byte-order marks at the start of a line (files joined
// together). Lines that are not a section, a "key=value" pair or a comment are
// skipped; keys under a broken section header ("[name" without "]") belong to
// no section and are dropped when the file is saved.
//
// Typed reading: a missing file, section or key, or a value that does not
// read as the default's type, gives the default. Only text can be encrypted
// (with EncryptText/DecryptText under the file's SettingsKey); with the flag
// set the default of a missing key is decrypted too, so encrypted keys take
// an empty default.
//
// The file is written readable by its owner only. Writers take the lock
// beside it (IniFileLock) and apply their changes to the file as it is then,
// so concurrent writers of different keys lose nothing.
class IniFile
{
public:
    // Loads the file; a missing file is empty. Throws FileError when it exists but cannot be read.
    explicit IniFile(const QString &path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    QString path() const { return m_path; }
    bool contains(const QString &section, const QString &key) const;

    // Sections and the keys of one section in file order.
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Throws InputError naming section and key when an encrypted value cannot
    // be decrypted (a changed or cut authenticated value), or when a non-text
    // value is asked for encrypted; FileError when the key file is refused.
    QString value(
        const QString &section, const QString &key, const QString &defaultValue, bool encrypted = false) const;
    QString value(const QString &section, const QString &key, const char *defaultValue, bool encrypted = false) const;
    int value(const QString &section, const QString &key, int defaultValue, bool encrypted = false) const;
    double value(const QString &section, const QString &key, double defaultValue, bool encrypted = false) const;
    bool value(const QString &section, const QString &key, bool defaultValue, bool encrypted = false) const;
    QDateTime value(
        const QString &section, const QString &key, const QDateTime &defaultValue, bool encrypted = false) const;
    // Any other type (long, char16_t literals, ...) would convert to bool: refused at compile time.
    template <typename T>
    void value(const QString &, const QString &, const QString &, const T &, bool = false) const = delete;

    // Changes the loaded copy only; save() writes it. Encrypted text is always
    // written in the authenticated form; an authenticated value set to the
    // text it already holds stays as stored. Throws InputError for a section or key
    // the format cannot hold, a value with a line break or NUL, or text the
    // cipher refuses.
    void setValue(const QString &section, const QString &key, const QString &value, bool encrypted = false);
    void setValue(const QString &section, const QString &key, const char *value, bool encrypted = false);
    void setValue(const QString &section, const QString &key, int value, bool encrypted = false);
    void setValue(const QString &section, const QString &key, double value, bool encrypted = false);
    void setValue(const QString &section, const QString &key, bool value, bool encrypted = false);
    void setValue(const QString &section, const QString &key, const QDateTime &value, bool encrypted = false);
    template <typename T> void setValue(const QString &, const QString &, const T &, bool = false) = delete;

    // Under the lock, reloads the file, applies the values set since loading
    // (or since the last save) and writes a temporary file beside the target
    // that then replaces it. Throws FileError naming the path.
    void save();
    // The same for a caller that already holds the file's lock.
    void save(const IniFileLock &held);

private:
    struct Data;
    const SettingsKey &cipherKey() const;
    std::optional<QString> text(const QString &section, const QString &key) const;
    void setText(const QString &section, const QString &key, const QString &value);

    QString m_path;
    std::unique_ptr<Data> d;
};

// One-off reading and writing of a single value; each write loads, changes
// and saves the whole file under its lock.
QString Ini_Get_Value(const QString &path, const QString &section, const QString &key, const QString &defaultValue,
    bool encrypted = false);
QString Ini_Get_Value(
    const QString &path, const QString &section, const QString &key, const char *defaultValue, bool encrypted = false);
int Ini_Get_Value(
    const QString &path, const QString &section, const QString &key, int defaultValue, bool encrypted = false);
double Ini_Get_Value(
    const QString &path, const QString &section, const QString &key, double defaultValue, bool encrypted = false);
bool Ini_Get_Value(
    const QString &path, const QString &section, const QString &key, bool defaultValue, bool encrypted = false);
QDateTime Ini_Get_Value(const QString &path, const QString &section, const QString &key, const QDateTime &defaultValue,
    bool encrypted = false);
template <typename T>
void Ini_Get_Value(const QString &, const QString &, const QString &, const T &, bool = false) = delete;

void Ini_Save_Value(
    const QString &path, const QString &section, const QString &key, const QString &value, bool encrypted = false);
void Ini_Save_Value(
    const QString &path, const QString &section, const QString &key, const char *value, bool encrypted = false);
void Ini_Save_Value(const QString &path, const QString &section, const QString &key, int value, bool encrypted = false);
void Ini_Save_Value(
    const QString &path, const QString &section, const QString &key, double value, bool encrypted = false);
void Ini_Save_Value(
    const QString &path, const QString &section, const QString &key, bool value, bool encrypted = false);
void Ini_Save_Value(
    const QString &path, const QString &section, const QString &key, const QDateTime &value, bool encrypted = false);
template <typename T>
void Ini_Save_Value(const QString &, const QString &, const QString &, const T &, bool = false) = delete;

// Plain text, "" when missing.
QString Ini_Get_Text(const QString &path, const QString &section, const QString &key);
void Ini_Save_Text(const QString &path, const QString &section, const QString &key, const QString &value);
