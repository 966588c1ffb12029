#pragma once
// Object-type codes: the words for each code and the object-type combo boxes.

#include <QString>

class QComboBox;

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

// Fills a combo with the types in display order (Tables, Procedures, Functions, Views, Triggers,
// Relationships and, with AnalyzeConstraints, Constraints), each with its code as item value, and
// selects Tables. The combo's tag reads "OFF" meanwhile, so its change handler does nothing.
void FillObjectTypeCombo(QComboBox *combo);

// Selects the entry of code. Nothing happens when it is already selected. With letHandlerRun the
// caller's busy flag is cleared during the selection, so that the combo's change handler does its
// work, and put back afterwards. False after an error (reported).
bool SelectObjectType(QComboBox *combo, int code, bool &busy, bool letHandlerRun);
