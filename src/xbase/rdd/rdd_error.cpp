#include "xbase/rdd/rdd_error.h"

#include <cerrno>

#include "platform/codec.h"

namespace zx::xbase::rdd {

using namespace zx::platform::literals;

int osCodeOfErrno(int err) noexcept {
    switch (err) {
        case 0: return kOsNone;
        case ENOENT: return kOsFileNotFound;
        case ENOTDIR: return kOsPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return kOsAccessDenied;
        case EAGAIN: return kOsSharingViolation;
        case EDEADLK: return kOsLockViolation;
        case EEXIST: return kOsFileExists;
        case ENOSPC: return kOsDiskFull;
        default: return err;
    }
}

std::string_view describe(GenCode gen) noexcept {
    switch (gen) {
        case GenCode::Argument: return "Argumento erróneo"_w;
        case GenCode::NoAlias: return "Alias no existe"_w;
        case GenCode::BadAlias: return "Alias inválido"_w;
        case GenCode::DupAlias: return "Alias duplicado"_w;
        case GenCode::Create: return "Error de creación"_w;
        case GenCode::Open: return "Error de apertura"_w;
        case GenCode::Close: return "Error de cierre"_w;
        case GenCode::Read: return "Error de lectura"_w;
        case GenCode::Write: return "Error de escritura"_w;
        case GenCode::Unsupported: return "Operación no soportada"_w;
        case GenCode::Limit: return "Límite excedido"_w;
        case GenCode::Corruption: return "Archivo dañado"_w;
        case GenCode::DataType: return "Tipo de dato erróneo"_w;
        case GenCode::DataWidth: return "Ancho de dato erróneo"_w;
        case GenCode::NoTable: return "Área de trabajo no usada"_w;
        case GenCode::NoOrder: return "Orden no existe"_w;
        case GenCode::Shared: return "Se requiere uso exclusivo"_w;
        case GenCode::Unlocked: return "Registro no bloqueado"_w;
        case GenCode::ReadOnly: return "Tabla de sólo lectura"_w;
        case GenCode::AppendLock: return "Bloqueo de adición fallido"_w;
        case GenCode::Lock: return "Bloqueo fallido"_w;
    }
    return "Error"_w;
}

namespace {

std::string messageOf(const std::string& description, const std::string& fileName,
                      const std::string& operation) {
    std::string text = description;
    if (!fileName.empty()) {
        text += ": ";
        text += fileName;
    } else if (!operation.empty()) {
        text += ": ";
        text += operation;
    }
    return text;
}

}  // namespace

RddError::RddError(GenCode gen, SubCode sub, std::string description_, std::string fileName_,
                   int osCode_, std::string operation_)
    : std::runtime_error(messageOf(description_, fileName_, operation_)),
      genCode(gen),
      subCode(sub),
      osCode(osCode_),
      description(std::move(description_)),
      fileName(std::move(fileName_)),
      operation(std::move(operation_)) {
    switch (gen) {
        case GenCode::Open:
        case GenCode::AppendLock:
        case GenCode::Lock:
            canRetry = true;
            canDefault = true;
            break;
        default: break;
    }
}

void throwCorrupt(SubCode sub, std::string_view fileName, std::string_view detail) {
    std::string description(describe(GenCode::Corruption));
    if (!detail.empty()) {
        description += " (";
        description += detail;
        description += ")";
    }
    throw RddError(GenCode::Corruption, sub, std::move(description), std::string(fileName));
}

void throwError(GenCode gen, SubCode sub, std::string_view fileName, std::string_view operation,
                int osCode) {
    throw RddError(gen, sub, std::string(describe(gen)), std::string(fileName), osCode,
                   std::string(operation));
}

}  // namespace zx::xbase::rdd
