#include "settings/IniFile.h"

#include "CoreError.h"
#include "settings/SettingsCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

// Debian ships SimpleIni with its template definitions behind SI_IMPLEMENTATION
// and without the UTF conversion library; narrow strings need neither.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <string>

namespace {

const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool hasLineBreakOrNul(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

bool hasSurroundingSpace(const QString &text)
{
    return text.isEmpty() || text.front().isSpace() || text.back().isSpace();
}

void checkName(const QString &section, const QString &key)
{
    if (hasSurroundingSpace(section) || hasLineBreakOrNul(section) || section.contains(QLatin1Char(']')))
        throw InputError(QStringLiteral("\"%1\" cannot be used as a section name in a settings file.").arg(section));
    if (hasSurroundingSpace(key) || hasLineBreakOrNul(key) || key.contains(QLatin1Char('='))
        || QStringLiteral(";#[").contains(key.front()))
        throw InputError(QStringLiteral("\"%1\" cannot be used as a key in a settings file.").arg(key));
}

void refuseEncryption(bool encrypted, const QString &section, const QString &key)
{
    if (encrypted)
        throw InputError(QStringLiteral("The setting %1 in section [%2] is not text and cannot be stored encrypted.")
                             .arg(key, section));
}

} // namespace

struct IniFile::Data
{
    CSimpleIniA ini;
};

IniFile::IniFile(const QString &path)
    : m_path(path)
    , d(std::make_unique<Data>())
{
    d->ini.SetUnicode(true);
    d->ini.SetSpaces(false);

    const QFileInfo info(path);
    if (!info.exists())
        return;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("The settings file %1 cannot be read: %2")
                            .arg(nativePath(path), info.isFile() ? file.errorString() : QStringLiteral("not a file")));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(
            QStringLiteral("The settings file %1 cannot be read: %2").arg(nativePath(path), file.errorString()));
    // The parser stops at a NUL byte, and a rewrite would lose the rest.
    if (bytes.contains('\0'))
        throw FileError(QStringLiteral("The settings file %1 is not a UTF-8 text file (it contains NUL bytes).")
                            .arg(nativePath(path)));
    if (d->ini.LoadData(bytes.constData(), static_cast<size_t>(bytes.size())) < 0)
        throw FileError(QStringLiteral("The settings file %1 cannot be read.").arg(nativePath(path)));

    // After "[name" without "]" the parser gives the following keys a section
    // named by the rest of the text; nothing can address it, and written back
    // it would grow by a line on every save.
    CSimpleIniA::TNamesDepend sections;
    d->ini.GetAllSections(sections);
    for (const auto &section : sections) {
        const std::string name = section.pItem;
        if (name.find_first_of("\r\n") != std::string::npos)
            d->ini.Delete(name.c_str(), nullptr);
    }
}

IniFile::~IniFile() = default;

bool IniFile::contains(const QString &section, const QString &key) const
{
    return text(section, key).has_value();
}

std::optional<QString> IniFile::text(const QString &section, const QString &key) const
{
    const char *stored = d->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    if (!stored)
        return std::nullopt;
    return QString::fromUtf8(stored);
}

void IniFile::setText(const QString &section, const QString &key, const QString &value)
{
    checkName(section, key);
    if (hasLineBreakOrNul(value))
        throw InputError(QStringLiteral("The setting %1 in section [%2] cannot hold a line break or NUL character.")
                             .arg(key, section));
    if (d->ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(), value.toUtf8().constData()) < 0)
        throw FileError(QStringLiteral("The setting %1 in section [%2] cannot be set.").arg(key, section));
}

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue, bool encrypted) const
{
    const QString stored = text(section, key).value_or(defaultValue);
    if (!encrypted)
        return stored;
    try {
        return DecryptText(stored);
    } catch (const InputError &error) {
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
    const int number = text(section, key).value_or(QString()).toInt(&ok);
    return ok ? number != 0 : defaultValue;
}

QDateTime IniFile::value(
    const QString &section, const QString &key, const QDateTime &defaultValue, bool encrypted) const
{
    refuseEncryption(encrypted, section, key);
    const QDateTime moment = QDateTime::fromString(text(section, key).value_or(QString()), dateTimeFormat);
    return moment.isValid() ? moment : defaultValue;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value, bool encrypted)
{
    setText(section, key, encrypted ? EncryptText(value) : value);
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

void IniFile::save() const
{
    std::string content;
    if (d->ini.Save(content, false) < 0)
        throw FileError(QStringLiteral("The settings file %1 cannot be written.").arg(nativePath(m_path)));
    QSaveFile file(m_path);
    const auto fail = [&] {
        const QString reason = file.errorString();
        file.cancelWriting();
        return FileError(QStringLiteral("The settings file %1 cannot be written: %2").arg(nativePath(m_path), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    if (file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size()))
        throw fail();
    if (!file.commit())
        throw FileError(
            QStringLiteral("The settings file %1 cannot be written: %2").arg(nativePath(m_path), file.errorString()));
}

namespace {

template <typename T>
T readValue(const QString &path, const QString &section, const QString &key, const T &defaultValue, bool encrypted)
{
    return IniFile(path).value(section, key, defaultValue, encrypted);
}

template <typename T>
void saveValue(const QString &path, const QString &section, const QString &key, const T &value, bool encrypted)
{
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
    return IniFile(path).value(section, key, QString());
}

void Ini_Save_Text(const QString &path, const QString &section, const QString &key, const QString &value)
{
    saveValue(path, section, key, value, false);
}
