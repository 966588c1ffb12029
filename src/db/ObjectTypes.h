#pragma once
// Object-type codes: the words for each code and the types the object-type combos offer.

#include <QString>
#include <QVector>

// The kinds of database object the program lists, shows and compares.
enum ObjectTypeCode : int {
    otProcedure = 10,
    otFunction = 20,
    otView = 30,
    otTrigger = 40,
    otTable = 50,
    otRelationship = 60,
    otIndex = 70,      // produced by no visible control; has no list, script or owner lookup
    otConstraint = 80, // only while the option AnalyzeConstraints is on
};

// "Procedure" / "procedures" and so on; "Object" / "objects" for any other code.
QString GetObjectTypeName(int code, bool singular);

// One entry of an object-type combo: its caption and its code.
struct tObjectTypeEntry {
    QString caption;
    int code = 0;
};
// The types in display order: Tables, Procedures, Functions, Views, Triggers, Relationships and,
// with the option AnalyzeConstraints, Constraints.
QVector<tObjectTypeEntry> ObjectTypeEntries();
