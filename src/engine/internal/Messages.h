#pragma once
// The engine's message table: the number, level, state and wording of every error the engine
// raises from more than one place, in the server's words (per version where the 2000 and 2005
// texts differ; one row per wording where the server words one number differently by place). An
// error raised from a new place is added here and raised by its name (TokenReader::fail(Msg, ...),
// makeError(Msg, ...)); a one-off error may stay written out where it is raised, and its level
// comes from severityOf.

#include "engine/Engine.h"

#include <QStringList>

namespace qbl::engine {

enum class Msg {
    InvalidObjectName,              // 208
    InvalidColumnName,              // 207
    UndeclaredVariable,             // 137, a scalar variable
    UndeclaredTableVariable,        // 137, a table variable
    SyntaxNear,                     // 102
    SyntaxNearKeyword,              // 156
    ObjectExists,                   // 2714
    PrincipalExists,                // 15023
    RoleMissing,                    // 15014
    IdentityColumnUpdate,           // 8102
    TargetColumnMissing,            // 1911
    UnknownObjectType,              // 343
    DatabaseExists,                 // 1801
    DatabaseOffline,                // 942
    ColumnConstraintConflict,       // 547: statement, FOREIGN KEY or REFERENCE, constraint, database, table, column
    CheckConstraintConflict,        // 547: statement, constraint, database, table
    NullNotAllowed,                 // 515: column, database.schema.table, INSERT or UPDATE
    ParameterNotSupplied,           // 201: procedure, parameter
    CannotFindOrNoPermission,       // 15151: kind of thing, name
    DuplicateColumnName,            // 2705: column, table
    ComputedColumnUpdate,           // 271
    NestingLimit,                   // 217: the limit
    IdentityInsertOff,              // 544
    IdentityValueRequired,          // 545
    UniqueKeyViolation,             // 2627
    VariableRedeclared,             // 134
    AssignmentWithRetrieval,        // 141
    ObjectNotInDatabase,            // 15009: object, database
    NoIdentityProperty,             // 8106
    ArithmeticOverflow,             // 8115: the target type
    AlterColumnMissing,             // 4924: ALTER or DROP, column, table
    AddedColumnNeedsDefault,        // 4901: column, table
    SecondClusteredIndex,           // 1902: table, the existing clustered index
    IndexNameExists,                // 1913: index, table
    NoDatabasePrefix,               // 166: the statement ("CREATE VIEW", "CREATE/ALTER SYNONYM" ...)
    ArithmeticOverflowFrom,         // 8115: what was converted (expression, varchar, numeric), the target type
    OperandTypeInvalid,             // 8117: the type, the operator (minus, sum ...)
    OperandTypeInvalidForFunction,  // 8117: the type, the function
    DropMissing,                    // 3701: kind of thing, name; "in the system catalog" on 2000
    DropMissingOrNoPermission,      // 3701: kind of thing, name; in both versions' words
    DropPrincipalMissing,           // 15151: role or user, name
    ReadOnlyDatabase,               // 3906: database
    ObjectTextNotStored,            // 3906
    CatalogChangeFailed,            // 3906: the storage's own words
    DuplicateKeyForIndexId,         // 1505: index id, key
    DuplicateKeyForIndexName,       // 1505: object, index
    FileNotFound,                   // 5120: file
    FileInUse,                      // 5120: file
    FileNotOpened,                  // 5120: file, the storage's words
    InstanceExists,                 // 1801: instance
    KeyViolation,                   // 2627: PRIMARY KEY or UNIQUE KEY, constraint, object
    AddedColumnNeedsDefaultUnnamed, // 4901: without the column's and table's names
    NullNotAllowedUnnamed,          // 515: database.schema.table, INSERT or UPDATE; without the column's name
    ConversionFailed,               // 245: the source type, the value, the target type
    ConversionFailedAsWorded,       // 245: SQLite's own words for a failed conversion
    RecursionExhausted,             // 530: the limit
    SubstringLengthInvalid,         // 536
    DateTimeAddOverflow,            // 517
    DateTimeDiffOverflow,           // 535
    SubqueryManyValues,             // 512
    DomainError,                    // 3623
    NestedTooDeeply,                // 191
    UnknownFunction,                // 195: name; "built-in" on 2005
    FirstInBatch,                   // 111: the statement ("CREATE SCHEMA", "CREATE VIEW" ...)
    IdentityTypeInvalid,            // 2749: column
    ConversionError,                // 8114: the source type, the target type
    Truncation,                     // 8152, at state 14
    ServerNotFound,                 // 17
    InvalidInstanceName,            // 17: instance
    NotADatabaseFile,               // 5172: file
    LoginDatabaseNotOpened,         // 4060 at level 11: database; the login's database
    DatabaseNotAttached,            // 4060: database, the storage's words
    RenameTargetAmbiguous,          // 15248: the @objtype given
    RenameFailed,                   // 15248: the storage's words
    TooManyArguments,               // 8144: procedure or function
    UnnamedColumn,                  // 8155: column number, the SELECT INTO's table (2000) or the CTE (2005)
    DateTimeSyntax,                 // 241
    DivideByZero,                   // 8134
    ObjectNotFoundOrDenied,         // 1088: name, as written
};

// The message with %1, %2 ... filled from args in order; v9 picks the 2005 wording where the two
// versions differ.
struct MessageText {
    int number = 0;
    int severity = 16;
    int state = 1;
    QString text;
};
MessageText message(Msg id, const QStringList &args, bool v9 = false);

// The level the server gives an error number raised outside the table: 15 for the parser's errors
// (syntax, an undeclared variable), 16 for the rest.
int severityOf(int number);

// An engine error of the table with its level and state, at line 1 of no procedure.
Error makeError(Msg id, const QStringList &args, bool v9 = false);

// err as the text one of the engine's SQL functions hands SQLite, "qbl:<number>:<message>", which
// mapSqliteError reads back into the error.
QByteArray functionErrorText(const Error &err);

} // namespace qbl::engine
