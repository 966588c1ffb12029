/*
 * Plain int enumerations and one constant for the arguments and properties of the data-access
 * layer: field and parameter types, parameter direction, command type, cursor location and type,
 * lock type, object state, marshalling, Delete scope, Find direction and Filter group; properties
 * and arguments hold them as int.
 */
#pragma once
// The ADO constants the program uses, with their ADO values.

namespace ado {

// The gaps between values belong to ADO type codes the program does not use; any value added here
// must be ADO's own.
enum DataTypeEnum : int {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adBoolean = 11,
    adVariant = 12,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adBigInt = 20,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

enum ParameterDirectionEnum : int {
    adParamUnknown = 0,
    adParamInput = 1,
    adParamOutput = 2,
    adParamInputOutput = 3,
    adParamReturnValue = 4,
};

enum CommandTypeEnum : int {
    adCmdUnspecified = -1,
    adCmdText = 1,
    adCmdTable = 2,
    adCmdStoredProc = 4,
    adCmdUnknown = 8,
};

// Connection::SetCursorLocation accepts only these two values and raises 3001 for any other.
enum CursorLocationEnum : int {
    adUseServer = 2,
    adUseClient = 3,
};

enum CursorTypeEnum : int {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
};

enum LockTypeEnum : int {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
};

enum ObjectStateEnum : int {
    // Connection::State reports adStateClosed for a Nothing connection as well as a closed one.
    adStateClosed = 0,
    adStateOpen = 1,
};

enum MarshalOptionsEnum : int {
    adMarshalAll = 0,
    adMarshalModifiedOnly = 1,
};

enum AffectEnum : int {
    adAffectCurrent = 1,
};

enum SearchDirectionEnum : int {
    adSearchBackward = -1,
    adSearchForward = 1,
};

enum FilterGroupEnum : int {
    adFilterNone = 0,
};

// Default of the options argument of Connection::Open and Command::Execute.
constexpr int adOptionUnspecified = -1;

} // namespace ado
