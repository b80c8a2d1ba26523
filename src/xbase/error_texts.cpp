// Spanish texts of the general error codes (the language module).
#include "platform/codec.h"
#include "xbase/error.h"

namespace zx::xbase {

using namespace zx::platform::literals;

std::string_view errorDescription(int genCode) noexcept {
    switch (genCode) {
        case gen::Arg: return "Argumento erróneo"_w;
        case gen::Bound: return "Error de límites"_w;
        case gen::StrOverflow: return "Desbordamiento de cadena"_w;
        case gen::NumOverflow: return "Desbordamiento numérico"_w;
        case gen::ZeroDiv: return "División por cero"_w;
        case gen::NumErr: return "Error numérico"_w;
        case gen::Syntax: return "Error de sintaxis"_w;
        case gen::Complexity: return "Operación demasiado compleja"_w;
        case gen::Mem: return "Memoria insuficiente"_w;
        case gen::NoFunc: return "Función no definida"_w;
        case gen::NoMethod: return "Método no exportado"_w;
        case gen::NoVar: return "Variable no existe"_w;
        case gen::NoAlias: return "Alias no existe"_w;
        case gen::NoVarMethod: return "Variable de instancia no exportada"_w;
        case gen::BadAlias: return "Alias con caracteres no válidos"_w;
        case gen::DupAlias: return "Alias ya en uso"_w;
        case gen::Create: return "Error de creación"_w;
        case gen::Open: return "Error de apertura"_w;
        case gen::Close: return "Error de cierre"_w;
        case gen::Read: return "Error de lectura"_w;
        case gen::Write: return "Error de escritura"_w;
        case gen::Print: return "Error de impresión"_w;
        case gen::Unsupported: return "Operación no soportada"_w;
        case gen::Limit: return "Límite excedido"_w;
        case gen::Corruption: return "Índice dañado"_w;
        case gen::DataType: return "Tipos incompatibles"_w;
        case gen::DataWidth: return "Ancho de dato erróneo"_w;
        case gen::NoTable: return "Área de trabajo no usada"_w;
        case gen::NoOrder: return "Área de trabajo sin índice"_w;
        case gen::Shared: return "Se requiere uso exclusivo"_w;
        case gen::Unlocked: return "Se requiere bloqueo"_w;
        case gen::ReadOnly: return "Escritura no permitida"_w;
        case gen::AppendLock: return "Fallo de bloqueo al añadir"_w;
        case gen::Lock: return "Fallo de bloqueo"_w;
        default: return "Error desconocido"_w;
    }
}

}  // namespace zx::xbase
