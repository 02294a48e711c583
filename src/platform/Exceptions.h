#pragma once
#include "VPlatformExport.h"
#include <QString>
#include <exception>
#include <string>

// The runtime's exception hierarchy. Every error the system shows to a user
// is one of these and carries the exact text that is shown.
class VPLATFORM_EXPORT Exception : public std::exception
{
public:
    explicit Exception(const QString& message);
    ~Exception() override;
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// A text that is not a value of the wanted type (StrToInt and friends).
class VPLATFORM_EXPORT EConvertError : public Exception
{
public:
    using Exception::Exception;
    ~EConvertError() override;
};

// A dataset, field or parameter misuse, or an error reported by a provider.
class VPLATFORM_EXPORT EDatabaseError : public Exception
{
public:
    using Exception::Exception;
    ~EDatabaseError() override;
};

// A late-bound call that the server object cannot answer.
class VPLATFORM_EXPORT EOleError : public Exception
{
public:
    using Exception::Exception;
    ~EOleError() override;
};

// A value that cannot be converted to the type asked for.
class VPLATFORM_EXPORT EVariantError : public Exception
{
public:
    using Exception::Exception;
    ~EVariantError() override;
};

class VPLATFORM_EXPORT EVariantTypeCastError : public EVariantError
{
public:
    using EVariantError::EVariantError;
    ~EVariantTypeCastError() override;
};

// Ends an operation the user chose not to go on with, after a question
// already answered: the application's handler shows nothing for it.
class VPLATFORM_EXPORT EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operación cancelada")) {}
    ~EAbort() override;
};
