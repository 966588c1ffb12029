#pragma once
// An accessor for one ini file: remembers the file, a section, a key and a default text, and
// reads or writes one value at a time. Nothing is cached: every call goes to the file.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

class cInifile {
public:
    qint32 LastReturnCode() const { return m_lLastReturnCode; }
    bool Success() const { return m_lLastReturnCode != 0; }

    void setDefault(const QString &sDefault) { m_sDefault = sDefault; }
    QString Default() const { return m_sDefault; }
    void setPath(const QString &sPath) { m_sPath = sPath; }
    QString Path() const { return m_sPath; }
    void setKey(const QString &sKey) { m_sKey = sKey; }
    QString Key() const { return m_sKey; }
    void setSection(const QString &sSection) { m_sSection = sSection; }
    QString Section() const { return m_sSection; }

    // Why the last read (Value, INISection, Sections) found the file there but could not read it
    // (it then gave the default), naming the file; "" when it was read or is missing.
    QString ReadRefusal() const { return m_sReadRefusal; }

    // The key's value, at most 254 characters; Default when the key is missing.
    QString Value() const;
    // Writes the value with every null character removed; the result goes to LastReturnCode.
    void setValue(const QString &sValue);
    void DeleteKey();
    void DeleteSection();

    // The names of the section's keys / of all sections, each followed by a null character.
    QString INISection() const;
    // Replaces the current section's keys by the "key=value" lines of the text (null- or
    // line-separated); the result goes to LastReturnCode.
    void setINISection(const QString &sSection);
    QString Sections() const;

    // Split the lists into 1-based arrays: element 0 is unused, elements 1..iCount hold the
    // names; with count 0 the array is left empty. Empty names are skipped.
    void EnumerateCurrentSection(QStringList &sKey, qint32 &iCount) const;
    void EnumerateAllSections(QStringList &sSections, qint32 &iCount) const;

    // The text as a 32-bit whole number (blanks allowed, a fraction rounded half to even), or
    // lDefault when it is not one.
    static qint32 CLngDefault(const QString &sString, qint32 lDefault);

private:
    // One read of the file (GetPrivateProfileString with Default), noting its refusal.
    QString Read(const std::optional<QString> &section, const std::optional<QString> &key, int bufferSize) const;

    // Window placement (widgets/FormPosition.h) reads and writes through the accessor's state.
    friend void SaveFormPosition(cInifile &ini, QWidget *frmThis);
    friend void LoadFormPosition(cInifile &ini, QWidget *frmThis, qint32 lMinWidth, qint32 lMinHeight);

    QString m_sPath;
    QString m_sSection;
    QString m_sKey;
    QString m_sDefault;
    qint32 m_lLastReturnCode = 0;
    mutable QString m_sReadRefusal;
};
