#include "util/modRegistry.h"

#include "platform/RegistryStore.h"

namespace {
bool isCurrentUser(qint32 root) { return root == HKEY_CURRENT_USER; }
} // namespace

void CreateNewKey(qint32 lPredefinedKey, const QString &sNewKeyName) {
    if (isCurrentUser(lPredefinedKey))
        RegCreateKey(sNewKeyName);
}

QString QueryValueString(qint32 lPredefinedKey, const QString &sKeyName, const QString &sValueName,
                         const QString &sDefault) {
    if (!isCurrentUser(lPredefinedKey))
        return sDefault;
    const std::optional<RegValue> v = RegReadValue(sKeyName, sValueName);
    if (!v || v->type != kRegSz)
        return sDefault;
    const qsizetype nul = v->text.indexOf(QChar(0));
    return nul < 0 ? v->text : v->text.left(nul);
}

QString SetValueString(qint32 lPredefinedKey, const QString &sKeyName, const QString &sValueName,
                       const QString &sValue) {
    if (!isCurrentUser(lPredefinedKey))
        return kRegSaveFailed;
    return RegWriteValue(sKeyName, sValueName, RegValue::Text(sValue)) ? kRegSuccess : kRegSaveFailed;
}

qint32 QueryValueLong(qint32 lPredefinedKey, const QString &sKeyName, const QString &sValueName, qint32 lDefault) {
    if (!isCurrentUser(lPredefinedKey))
        return lDefault;
    const std::optional<RegValue> v = RegReadValue(sKeyName, sValueName);
    // a number value of another size than 4 bytes keeps its raw data: not a DWORD
    if (!v || v->type != kRegDword || !v->bytes.isEmpty())
        return lDefault;
    return qint32(v->dword);
}

QString SetValueLong(qint32 lPredefinedKey, const QString &sKeyName, const QString &sValueName, qint32 lValue) {
    if (!isCurrentUser(lPredefinedKey))
        return kRegSaveFailed;
    return RegWriteValue(sKeyName, sValueName, RegValue::Dword(quint32(lValue))) ? kRegSuccess : kRegSaveFailed;
}

QString DeleteRegistryKey(qint32 lPredefinedKey, const QString &sKeyName) {
    if (!isCurrentUser(lPredefinedKey))
        return kRegDeleteFailed;
    return RegDeleteKey(sKeyName) ? kRegSuccess : kRegDeleteFailed;
}
