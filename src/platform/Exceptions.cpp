/*
 * Keeps the message also as UTF-8, so that what() can return a pointer that lives as long as the
 * exception.
 */
#include "Exceptions.h"

Exception::Exception(const QString& message) : message_(message), utf8_(message.toStdString()) {}
Exception::~Exception() = default;
EConvertError::~EConvertError() = default;
EDatabaseError::~EDatabaseError() = default;
EOleError::~EOleError() = default;
EVariantError::~EVariantError() = default;
EVariantTypeCastError::~EVariantTypeCastError() = default;
EAbort::~EAbort() = default;
