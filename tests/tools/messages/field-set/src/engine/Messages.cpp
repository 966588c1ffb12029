// A message table of two rows.
constexpr Row kRows[] = {
    {Msg::InvalidObjectName, 208, 16, 1, "Invalid object name '%1'.", nullptr},
    {Msg::ArithmeticOverflow, 8115, 16, 1, "Arithmetic overflow error converting expression to data type %1.", nullptr},
};
