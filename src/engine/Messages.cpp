#include "engine/internal/Messages.h"

#include <algorithm>
#include <iterator>

namespace qbl::engine {

namespace {

struct Row {
    Msg id;
    int number;
    int level;
    int state;
    const char *text2000; // SQL Server 2000's wording
    const char *text2005; // 2005's, where it differs; nullptr where it does not
};

// One row per Msg, in the order of the enum.
constexpr Row kRows[] = {
    {Msg::InvalidObjectName, 208, 16, 1, "Invalid object name '%1'.", nullptr},
    {Msg::InvalidColumnName, 207, 16, 1, "Invalid column name '%1'.", nullptr},
    {Msg::UndeclaredVariable, 137, 15, 1, "Must declare the variable '%1'.",
     "Must declare the scalar variable \"%1\"."},
    {Msg::UndeclaredTableVariable, 137, 15, 1, "Must declare the variable '%1'.",
     "Must declare the table variable \"%1\"."},
    {Msg::SyntaxNear, 102, 15, 1, "Incorrect syntax near '%1'.", nullptr},
    {Msg::SyntaxNearKeyword, 156, 15, 1, "Incorrect syntax near the keyword '%1'.", nullptr},
    {Msg::ObjectExists, 2714, 16, 1, "There is already an object named '%1' in the database.", nullptr},
    {Msg::PrincipalExists, 15023, 16, 1, "User, group, or role '%1' already exists in the current database.", nullptr},
    {Msg::RoleMissing, 15014, 16, 1, "The role '%1' does not exist in the current database.", nullptr},
    {Msg::IdentityColumnUpdate, 8102, 16, 1, "Cannot update identity column '%1'.", nullptr},
    {Msg::TargetColumnMissing, 1911, 16, 1, "Column name '%1' does not exist in the target table or view.", nullptr},
    {Msg::UnknownObjectType, 343, 16, 1, "Unknown object type '%1' used in a CREATE, DROP, or ALTER statement.",
     nullptr},
    {Msg::DatabaseExists, 1801, 16, 1, "Database '%1' already exists.", nullptr},
    {Msg::DatabaseOffline, 942, 14, 4, "Database '%1' cannot be opened because it is offline.", nullptr},
    {Msg::ColumnConstraintConflict, 547, 16, 1,
     "%1 statement conflicted with COLUMN %2 constraint '%3'. The conflict occurred in database '%4', table '%5', "
     "column '%6'.",
     "The %1 statement conflicted with the %2 constraint \"%3\". The conflict occurred in database \"%4\", table "
     "\"%5\", column '%6'."},
    {Msg::CheckConstraintConflict, 547, 16, 1,
     "%1 statement conflicted with TABLE CHECK constraint '%2'. The conflict occurred in database '%3', table '%4'.",
     "The %1 statement conflicted with the CHECK constraint \"%2\". The conflict occurred in database \"%3\", table "
     "\"%4\"."},
    {Msg::NullNotAllowed, 515, 16, 1,
     "Cannot insert the value NULL into column '%1', table '%2'; column does not allow nulls. %3 fails.", nullptr},
    {Msg::ParameterNotSupplied, 201, 16, 1, "Procedure '%1' expects parameter '%2', which was not supplied.",
     "Procedure or function '%1' expects parameter '%2', which was not supplied."},
    {Msg::CannotFindOrNoPermission, 15151, 16, 1,
     "Cannot find the %1 '%2', because it does not exist or you do not have permission.", nullptr},
    {Msg::DuplicateColumnName, 2705, 16, 1,
     "Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.", nullptr},
    {Msg::ComputedColumnUpdate, 271, 16, 1,
     "The column \"%1\" cannot be modified because it is either a computed column or is the result of a UNION "
     "operator.",
     nullptr},
    {Msg::NestingLimit, 217, 16, 1,
     "Maximum stored procedure, function, trigger, or view nesting level exceeded (limit %1).", nullptr},
    {Msg::IdentityInsertOff, 544, 16, 1,
     "Cannot insert explicit value for identity column in table '%1' when IDENTITY_INSERT is set to OFF.", nullptr},
    {Msg::IdentityValueRequired, 545, 16, 1,
     "Explicit value must be specified for identity column in table '%1' either when IDENTITY_INSERT is set to ON or "
     "when a replication user is inserting into a NOT FOR REPLICATION identity column.",
     nullptr},
    {Msg::UniqueKeyViolation, 2627, 16, 1,
     "Violation of UNIQUE KEY constraint. Cannot insert duplicate key in object '%1'.", nullptr},
    {Msg::VariableRedeclared, 134, 15, 1,
     "The variable name '%1' has already been declared. Variable names must be unique within a query batch or "
     "stored procedure.",
     nullptr},
    {Msg::AssignmentWithRetrieval, 141, 16, 1,
     "A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations.",
     nullptr},
    {Msg::ObjectNotInDatabase, 15009, 16, 1,
     "The object '%1' does not exist in database '%2' or is invalid for this operation.", nullptr},
    {Msg::NoIdentityProperty, 8106, 16, 1,
     "Table '%1' does not have the identity property. Cannot perform SET operation.", nullptr},
    {Msg::ArithmeticOverflow, 8115, 16, 1, "Arithmetic overflow error converting expression to data type %1.", nullptr},
    {Msg::AlterColumnMissing, 4924, 16, 1,
     "ALTER TABLE %1 COLUMN failed because column '%2' does not exist in table '%3'.", nullptr},
    {Msg::AddedColumnNeedsDefault, 4901, 16, 1,
     "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, or "
     "the column being added is an identity or timestamp column, or alternatively if none of the previous conditions "
     "are satisfied the table must be empty to allow addition of this column. Column '%1' cannot be added to "
     "non-empty table '%2' because it does not satisfy these conditions.",
     nullptr},
    {Msg::SecondClusteredIndex, 1902, 16, 1,
     "Cannot create more than one clustered index on table '%1'. Drop the existing clustered index '%2' before "
     "creating another.",
     nullptr},
    {Msg::IndexNameExists, 1913, 16, 1,
     "The operation failed because an index or statistics with name '%1' already exists on table '%2'.", nullptr},
    {Msg::NoDatabasePrefix, 166, 16, 1,
     "'%1' does not allow specifying the database name as a prefix to the object name.", nullptr},
    {Msg::ArithmeticOverflowFrom, 8115, 16, 1, "Arithmetic overflow error converting %1 to data type %2.", nullptr},
    {Msg::OperandTypeInvalid, 8117, 16, 1, "Operand data type %1 is invalid for %2 operator.", nullptr},
    {Msg::OperandTypeInvalidForFunction, 8117, 16, 1, "Operand data type %1 is invalid for %2 function.", nullptr},
    {Msg::DropMissing, 3701, 16, 1, "Cannot drop the %1 '%2', because it does not exist in the system catalog.",
     "Cannot drop the %1 '%2', because it does not exist or you do not have permission."},
    {Msg::DropMissingOrNoPermission, 3701, 16, 1,
     "Cannot drop the %1 '%2', because it does not exist or you do not have permission.", nullptr},
    {Msg::DropPrincipalMissing, 15151, 16, 1,
     "Cannot drop the %1 '%2', because it does not exist or you do not have permission.", nullptr},
    {Msg::ReadOnlyDatabase, 3906, 16, 1, "Failed to update database \"%1\" because the database is read-only.",
     nullptr},
    {Msg::ObjectTextNotStored, 3906, 16, 1, "Cannot store the object text.", nullptr},
    {Msg::CatalogChangeFailed, 3906, 16, 1, "%1", nullptr},
    {Msg::DuplicateKeyForIndexId, 1505, 16, 1,
     "CREATE UNIQUE INDEX terminated because a duplicate key was found for index ID %1. Most significant primary key "
     "is '%2'.",
     nullptr},
    {Msg::DuplicateKeyForIndexName, 1505, 16, 1,
     "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name '%1' and "
     "the index name '%2'.",
     nullptr},
    {Msg::FileNotFound, 5120, 16, 1,
     "Unable to open the physical file \"%1\". Operating system error 2: \"2(The system cannot find the file "
     "specified.)\".",
     nullptr},
    {Msg::FileInUse, 5120, 16, 1,
     "Unable to open the physical file \"%1\". Operating system error 32: \"32(The process cannot access the file "
     "because it is being used by another process.)\".",
     nullptr},
    {Msg::FileNotOpened, 5120, 16, 1, "Unable to open the physical file \"%1\". %2", nullptr},
    {Msg::InstanceExists, 1801, 16, 1, "Instance '%1' already exists.", nullptr},
    {Msg::KeyViolation, 2627, 16, 1, "Violation of %1 constraint '%2'. Cannot insert duplicate key in object '%3'.",
     nullptr},
    {Msg::AddedColumnNeedsDefaultUnnamed, 4901, 16, 1,
     "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, or "
     "the column being added is an identity or timestamp column, or alternatively if none of the previous conditions "
     "are satisfied the table must be empty to allow addition of this column.",
     nullptr},
    {Msg::NullNotAllowedUnnamed, 515, 16, 1,
     "Cannot insert the value NULL into column, table '%1'; column does not allow nulls. %2 fails.", nullptr},
    {Msg::ConversionFailed, 245, 16, 1, "Syntax error converting the %1 value '%2' to a column of data type %3.",
     "Conversion failed when converting the %1 value '%2' to data type %3."},
    {Msg::ConversionFailedAsWorded, 245, 16, 1, "%1", nullptr},
    {Msg::RecursionExhausted, 530, 16, 1,
     "The statement terminated. The maximum recursion %1 has been exhausted before statement completion.", nullptr},
    {Msg::SubstringLengthInvalid, 536, 16, 1, "Invalid length parameter passed to the substring function.", nullptr},
    {Msg::DateTimeAddOverflow, 517, 16, 1, "Adding a value to a 'datetime' column caused overflow.", nullptr},
    {Msg::DateTimeDiffOverflow, 535, 16, 1, "Difference of two datetime columns caused overflow at runtime.", nullptr},
    {Msg::SubqueryManyValues, 512, 16, 1,
     "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= or "
     "when the subquery is used as an expression.",
     nullptr},
    {Msg::DomainError, 3623, 16, 1, "A domain error occurred.", nullptr},
    {Msg::NestedTooDeeply, 191, 15, 1,
     "Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries.",
     nullptr},
    {Msg::UnknownFunction, 195, 16, 1, "'%1' is not a recognized function name.",
     "'%1' is not a recognized built-in function name."},
    {Msg::FirstInBatch, 111, 16, 1, "'%1' must be the first statement in a query batch.", nullptr},
    {Msg::IdentityTypeInvalid, 2749, 16, 1,
     "Identity column '%1' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale "
     "of 0, and constrained to be nonnullable.",
     nullptr},
    {Msg::ConversionError, 8114, 16, 1, "Error converting data type %1 to %2.", nullptr},
    {Msg::Truncation, 8152, 16, 14, "String or binary data would be truncated.", nullptr},
    {Msg::ServerNotFound, 17, 16, 1, "SQL Server does not exist or access denied.", nullptr},
    {Msg::InvalidInstanceName, 17, 16, 1, "Invalid instance name '%1'.", nullptr},
    {Msg::NotADatabaseFile, 5172, 16, 1, "The header for file '%1' is not a valid database file header.", nullptr},
    {Msg::LoginDatabaseNotOpened, 4060, 11, 1, "Cannot open database requested in login '%1'. Login fails.",
     "Cannot open database \"%1\" requested by the login. The login failed."},
    {Msg::DatabaseNotAttached, 4060, 16, 1, "Cannot open database \"%1\". %2", nullptr},
    {Msg::RenameTargetAmbiguous, 15248, 16, 1,
     "Either the parameter @objname is ambiguous or the claimed @objtype (%1) is wrong.", nullptr},
    {Msg::RenameFailed, 15248, 16, 1, "%1", nullptr},
    {Msg::TooManyArguments, 8144, 16, 1, "Procedure or function %1 has too many arguments specified.", nullptr},
    {Msg::UnnamedColumn, 8155, 16, 1, "No column was specified for column %1 of '%2'.",
     "No column name was specified for column %1 of '%2'."},
    {Msg::DateTimeSyntax, 241, 16, 1, "Syntax error converting datetime from character string.", nullptr},
    {Msg::DivideByZero, 8134, 16, 1, "Divide by zero error encountered.", nullptr},
    {Msg::ObjectNotFoundOrDenied, 1088, 16, 1,
     "Cannot find the object \"%1\" because it does not exist or you do not have permissions.", nullptr},
};

constexpr bool rowsInEnumOrder() {
    for (std::size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<std::size_t>(kRows[i].id) != i)
            return false;
    return true;
}
static_assert(rowsInEnumOrder(), "kRows holds one row per Msg, in the order of the enum");

// Errors of level 15 raised outside the table: the parser's, an undeclared variable among them.
constexpr int kLevel15[] = {102, 133, 134, 137, 156, 170, 191};

} // namespace

MessageText message(Msg id, const QStringList &args, bool v9) {
    const Row &row = kRows[static_cast<int>(id)];
    Q_ASSERT(row.id == id);
    const QString form = QString::fromUtf8(v9 && row.text2005 ? row.text2005 : row.text2000);
    // %1..%9 filled in one pass, so that a name holding "%2" stays as it is.
    QString text;
    for (qsizetype i = 0; i < form.size(); ++i) {
        const int n = i + 1 < form.size() && form[i] == u'%' ? form[i + 1].digitValue() : -1;
        if (n >= 1 && n <= args.size()) {
            text += args[n - 1];
            ++i;
        } else {
            text += form[i];
        }
    }
    return {row.number, row.level, row.state, text};
}

int severityOf(int number) {
    return std::find(std::begin(kLevel15), std::end(kLevel15), number) != std::end(kLevel15) ? 15 : 16;
}

Error makeError(Msg id, const QStringList &args, bool v9) {
    const MessageText m = message(id, args, v9);
    Error e;
    e.number = m.number;
    e.severity = m.severity;
    e.state = m.state;
    e.message = m.text;
    return e;
}

QByteArray functionErrorText(const Error &err) {
    return QStringLiteral("qbl:%1:%2").arg(err.number).arg(err.message).toUtf8();
}

} // namespace qbl::engine
