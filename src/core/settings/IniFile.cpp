/*
 * Reads and writes settings files in INI form through SimpleIni. loadIni removes byte-order marks
 * at line starts, refuses NUL bytes and drops unreachable sections. The typed value getters parse
 * the stored text, and the setters check names and values before recording each change. save()
 * takes the file lock, loads the file again, replays the recorded changes onto it and replaces the
 * file, so keys written by others in the meantime survive. Encrypted values go through DecryptText
 * and EncryptText with a key made once per IniFile object. The free functions Ini_Get_Value and
 * Ini_Save_Value open the file, act on one value and, for saves, save at once.
 */
#include "settings/IniFile.h"

#include "CoreError.h"
#include "settings/IniFileLock.h"
#include "settings/SettingsCipher.h"
#include "settings/SettingsKey.h"
#include "settings/WritePrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

// Debian ships SimpleIni with its template definitions behind SI_IMPLEMENTATION
// and without the UTF conversion library; narrow strings need neither.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Used for both reading and writing dates, so a date survives a round trip only to the second;
// milliseconds are lost.
const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool hasLineBreakOrNul(const QString &text)
{
    // Any of these would break the line-based file format.
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

bool hasSurroundingSpace(const QString &text)
{
    // An empty name counts as having surrounding space, so checkName rejects it before any call to
    // front().
    return text.isEmpty() || text.front().isSpace() || text.back().isSpace();
}

void checkName(const QString &section, const QString &key)
{
    // A ']' inside the name would end the section header early.
    if (hasSurroundingSpace(section) || hasLineBreakOrNul(section) || section.contains(QLatin1Char(']')))
        throw InputError(QStringLiteral("\"%1\" cannot be used as a section name in a settings file.").arg(section));
    // A '=' would split the key from its value, and a leading ';', '#' or '[' would make the line
    // read as a comment or a section header.
    if (hasSurroundingSpace(key) || hasLineBreakOrNul(key) || key.contains(QLatin1Char('='))
        || QStringLiteral(";#[").contains(key.front()))
        throw InputError(QStringLiteral("\"%1\" cannot be used as a key in a settings file.").arg(key));
}

// Only text can be encrypted, so the number, bool and date overloads throw here before reading or
// setting anything.
void refuseEncryption(bool encrypted, const QString &section, const QString &key)
{
    if (encrypted)
        throw InputError(QStringLiteral("The setting %1 in section [%2] is not text and cannot be stored encrypted.")
                             .arg(key, section));
}

// The parser skips one byte-order mark at the start of the file only. Files
// joined together bring theirs to the start of later lines, where a mark
// would hide a section header or begin a key's name, and a key that a save
// made the first line would lose it, changing its name. So marks among the
// blanks that begin a line are dropped.
QByteArray withoutLineStartMarks(const QByteArray &bytes)
{
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
    QByteArray result;
    result.reserve(bytes.size());
    bool lineStart = true;
    // Example: for "a=1\n  \xEF\xBB\xBF[S]" the mark after the two blanks is dropped, because
    // blanks keep lineStart true. A mark in the middle of a line, such as after "a=", is kept.
    for (size_t at = 0; at < text.size();) {
        if (lineStart && text.substr(at, mark.size()) == mark) {
            at += mark.size();
            continue;
        }
        const char c = text[at++];
        result += c;
        if (c == '\n' || c == '\r')
            lineStart = true;
        else if (c != ' ' && c != '\t')
            lineStart = false;
    }
    return result;
}

// Loads the file; a missing file is empty.
std::unique_ptr<CSimpleIniA> loadIni(const QString &path)
{
    auto ini = std::make_unique<CSimpleIniA>();
    // Unicode mode treats the data as UTF-8, and SetSpaces(false) writes "key=value" without
    // spaces around '='.
    ini->SetUnicode(true);
    ini->SetSpaces(false);

    const QFileInfo info(path);
    // A missing file gives an empty ini, so reads answer their defaults and a save creates the
    // file.
    if (!info.exists())
        return ini;
    QFile file(path);
    // A path that exists but is a directory or similar is reported as "not a file" instead of
    // giving an open error.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("The settings file %1 cannot be read: %2")
                            .arg(nativePath(path), info.isFile() ? file.errorString() : QStringLiteral("not a file")));
    const QByteArray bytes = file.readAll();
    // readAll reports no failure by itself, so the device's error is checked after it.
    if (file.error() != QFileDevice::NoError)
        throw FileError(
            QStringLiteral("The settings file %1 cannot be read: %2").arg(nativePath(path), file.errorString()));
    // The parser stops at a NUL byte, and a rewrite would lose the rest.
    if (bytes.contains('\0'))
        throw FileError(QStringLiteral("The settings file %1 is not a UTF-8 text file (it contains NUL bytes).")
                            .arg(nativePath(path)));
    const QByteArray text = withoutLineStartMarks(bytes);
    // LoadData answers a negative code on failure.
    if (ini->LoadData(text.constData(), static_cast<size_t>(text.size())) < 0)
        throw FileError(QStringLiteral("The settings file %1 cannot be read.").arg(nativePath(path)));

    // After "[name" without "]" the parser gives the following keys a section
    // named by the rest of the text; nothing can address it, and written back
    // it would grow by a line on every save.
    CSimpleIniA::TNamesDepend sections;
    // Deleting with a null key removes the whole section together with its keys.
    ini->GetAllSections(sections);
    for (const auto &section : sections) {
        const std::string name = section.pItem;
        if (name.find_first_of("\r\n") != std::string::npos)
            ini->Delete(name.c_str(), nullptr);
    }
    return ini;
}

} // namespace

struct IniFile::Data
{
    struct Change
    {
        std::string section;
        std::string key;
        std::string value;
    };

    std::unique_ptr<CSimpleIniA> ini;
    // Changes are kept in the order made; a key set twice is replayed twice, so the last value
    // wins.
    std::vector<Change> changes; // since loading, for save() to apply to the file as it is then
    // Empty until cipherKey() first needs it.
    std::optional<SettingsKey> key;
};

IniFile::IniFile(const QString &path)
    : m_path(path)
    , d(std::make_unique<Data>())
{
    // Loading in the constructor means a FileError leaves the constructor, and no IniFile exists
    // for an unreadable file.
    d->ini = loadIni(path);
}

IniFile::~IniFile() = default;

bool IniFile::contains(const QString &section, const QString &key) const
{
    // True also for a key whose value is empty.
    return text(section, key).has_value();
}

std::optional<QString> IniFile::text(const QString &section, const QString &key) const
{
    // The null default tells a missing key apart from an empty value.
    const char *stored = d->ini->GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    if (!stored)
        return std::nullopt;
    return QString::fromUtf8(stored);
}

void IniFile::setText(const QString &section, const QString &key, const QString &value)
{
    // The in-memory copy changes at once, so later reads on this object see the value before
    // save().
    checkName(section, key);
    if (hasLineBreakOrNul(value))
        throw InputError(QStringLiteral("The setting %1 in section [%2] cannot hold a line break or NUL character.")
                             .arg(key, section));
    Data::Change change { section.toUtf8().toStdString(), key.toUtf8().toStdString(), value.toUtf8().toStdString() };
    if (d->ini->SetValue(change.section.c_str(), change.key.c_str(), change.value.c_str()) < 0)
        throw FileError(QStringLiteral("The setting %1 in section [%2] cannot be set.").arg(key, section));
    // A change is recorded only after the in-memory set succeeded.
    d->changes.push_back(std::move(change));
}

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue, bool encrypted) const
{
    // With encrypted set, a missing key's default is passed through DecryptText as well.
    const QString stored = text(section, key).value_or(defaultValue);
    if (!encrypted)
        return stored;
    try {
        return DecryptText(stored, cipherKey());
    } catch (const InputError &error) {
        // The cipher's message is wrapped with the key, section and file so the user can find the
        // value.
        throw InputError(QStringLiteral("The setting %1 in section [%2] of %3 cannot be decrypted: %4")
                             .arg(key, section, nativePath(m_path), error.message()));
    }
}

QString IniFile::value(const QString &section, const QString &key, const char *defaultValue, bool encrypted) const
{
    return value(section, key, QString::fromUtf8(defaultValue), encrypted);
}

int IniFile::value(const QString &section, const QString &key, int defaultValue, bool encrypted) const
{
    refuseEncryption(encrypted, section, key);
    bool ok = false;
    // Text that is not a whole number, such as "12abc" or an empty value, gives the default.
    const int number = text(section, key).value_or(QString()).toInt(&ok);
    return ok ? number : defaultValue;
}

double IniFile::value(const QString &section, const QString &key, double defaultValue, bool encrypted) const
{
    refuseEncryption(encrypted, section, key);
    bool ok = false;
    const double number = text(section, key).value_or(QString()).toDouble(&ok);
    return ok ? number : defaultValue;
}

bool IniFile::value(const QString &section, const QString &key, bool defaultValue, bool encrypted) const
{
    refuseEncryption(encrypted, section, key);
    bool ok = false;
    // Stored as an integer: "0" is false, any other number is true, and text like "true" gives the
    // default.
    const int number = text(section, key).value_or(QString()).toInt(&ok);
    return ok ? number != 0 : defaultValue;
}

QDateTime IniFile::value(
    const QString &section, const QString &key, const QDateTime &defaultValue, bool encrypted) const
{
    refuseEncryption(encrypted, section, key);
    // A value that does not match the format exactly gives an invalid QDateTime, so the default is
    // answered.
    const QDateTime moment = QDateTime::fromString(text(section, key).value_or(QString()), dateTimeFormat);
    return moment.isValid() ? moment : defaultValue;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value, bool encrypted)
{
    if (!encrypted)
        return setText(section, key, value);
    // A secret set to what it already holds keeps its stored text: a fresh
    // nonce would change the file for nothing.
    if (const std::optional<QString> stored = text(section, key); stored && IsSealedText(*stored)) {
        try {
            if (DecryptText(*stored, cipherKey()) == value)
                return setText(section, key, *stored);
        } catch (const InputError &) {
            // Damaged: replaced below.
        }
    }
    setText(section, key, EncryptText(value, cipherKey()));
}

void IniFile::setValue(const QString &section, const QString &key, const char *value, bool encrypted)
{
    setValue(section, key, QString::fromUtf8(value), encrypted);
}

void IniFile::setValue(const QString &section, const QString &key, int value, bool encrypted)
{
    refuseEncryption(encrypted, section, key);
    setText(section, key, QString::number(value));
}

void IniFile::setValue(const QString &section, const QString &key, double value, bool encrypted)
{
    refuseEncryption(encrypted, section, key);
    setText(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void IniFile::setValue(const QString &section, const QString &key, bool value, bool encrypted)
{
    refuseEncryption(encrypted, section, key);
    setText(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::setValue(const QString &section, const QString &key, const QDateTime &value, bool encrypted)
{
    refuseEncryption(encrypted, section, key);
    setText(section, key, value.toString(dateTimeFormat));
}

QStringList IniFile::sections() const
{
    CSimpleIniA::TNamesDepend names;
    d->ini->GetAllSections(names);
    // Sorting by load order gives sections in file order, not by name.
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto &name : names)
        result << QString::fromUtf8(name.pItem);
    return result;
}

QStringList IniFile::keys(const QString &section) const
{
    CSimpleIniA::TNamesDepend names;
    d->ini->GetAllKeys(section.toUtf8().constData(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto &name : names)
        result << QString::fromUtf8(name.pItem);
    return result;
}

const SettingsKey &IniFile::cipherKey() const
{
    // Made once and kept, so every value of this object uses the same key; the const method can
    // fill it because d points to mutable data.
    if (!d->key)
        d->key = SettingsKey::forSettingsFile(m_path);
    return *d->key;
}

void IniFile::save()
{
    // The lock is held for the whole reload, replay and write, so no other saver can interleave.
    const IniFileLock lock(m_path);
    save(lock);
}

// For callers that already hold the lock; the lock argument is not used and only shows that it is
// held.
void IniFile::save(const IniFileLock &)
{
    // Another program may have written the file since it was loaded: apply
    // this copy's changes to the file as it is now.
    std::unique_ptr<CSimpleIniA> current = loadIni(m_path);
    for (const auto &change : d->changes) {
        if (current->SetValue(change.section.c_str(), change.key.c_str(), change.value.c_str()) < 0)
            throw FileError(QStringLiteral("The settings file %1 cannot be written.").arg(nativePath(m_path)));
    }
    std::string content;
    // The false argument writes no byte-order mark.
    if (current->Save(content, false) < 0)
        throw FileError(QStringLiteral("The settings file %1 cannot be written.").arg(nativePath(m_path)));
    WritePrivateFile(m_path, QByteArray::fromStdString(content), QStringLiteral("settings file"));
    // The merged file becomes this object's copy, and the changes are cleared only after the write
    // succeeded, so a later save does not replay them.
    d->ini = std::move(current);
    d->changes.clear();
}

namespace {

template <typename T>
T readValue(const QString &path, const QString &section, const QString &key, const T &defaultValue, bool encrypted)
{
    // Each call reads the whole file again; read many values through one IniFile instead.
    return IniFile(path).value(section, key, defaultValue, encrypted);
}

template <typename T>
void saveValue(const QString &path, const QString &section, const QString &key, const T &value, bool encrypted)
{
    // Each call is a full load, set and locked save of the file.
    IniFile ini(path);
    ini.setValue(section, key, value, encrypted);
    ini.save();
}

} // namespace

QString Ini_Get_Value(
    const QString &path, const QString &section, const QString &key, const QString &defaultValue, bool encrypted)
{
    return readValue(path, section, key, defaultValue, encrypted);
}

QString Ini_Get_Value(
    const QString &path, const QString &section, const QString &key, const char *defaultValue, bool encrypted)
{
    return readValue(path, section, key, QString::fromUtf8(defaultValue), encrypted);
}

int Ini_Get_Value(const QString &path, const QString &section, const QString &key, int defaultValue, bool encrypted)
{
    return readValue(path, section, key, defaultValue, encrypted);
}

double Ini_Get_Value(
    const QString &path, const QString &section, const QString &key, double defaultValue, bool encrypted)
{
    return readValue(path, section, key, defaultValue, encrypted);
}

bool Ini_Get_Value(const QString &path, const QString &section, const QString &key, bool defaultValue, bool encrypted)
{
    return readValue(path, section, key, defaultValue, encrypted);
}

QDateTime Ini_Get_Value(
    const QString &path, const QString &section, const QString &key, const QDateTime &defaultValue, bool encrypted)
{
    return readValue(path, section, key, defaultValue, encrypted);
}

void Ini_Save_Value(
    const QString &path, const QString &section, const QString &key, const QString &value, bool encrypted)
{
    saveValue(path, section, key, value, encrypted);
}

void Ini_Save_Value(const QString &path, const QString &section, const QString &key, const char *value, bool encrypted)
{
    saveValue(path, section, key, QString::fromUtf8(value), encrypted);
}

void Ini_Save_Value(const QString &path, const QString &section, const QString &key, int value, bool encrypted)
{
    saveValue(path, section, key, value, encrypted);
}

void Ini_Save_Value(const QString &path, const QString &section, const QString &key, double value, bool encrypted)
{
    saveValue(path, section, key, value, encrypted);
}

void Ini_Save_Value(const QString &path, const QString &section, const QString &key, bool value, bool encrypted)
{
    saveValue(path, section, key, value, encrypted);
}

void Ini_Save_Value(
    const QString &path, const QString &section, const QString &key, const QDateTime &value, bool encrypted)
{
    saveValue(path, section, key, value, encrypted);
}

QString Ini_Get_Text(const QString &path, const QString &section, const QString &key)
{
    // Read as plain text, never decrypted; a missing key gives an empty string.
    return IniFile(path).value(section, key, QString());
}

void Ini_Save_Text(const QString &path, const QString &section, const QString &key, const QString &value)
{
    // Written plain, without encryption.
    saveValue(path, section, key, value, false);
}
