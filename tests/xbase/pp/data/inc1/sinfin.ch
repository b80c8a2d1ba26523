#include "sinfin.ch"
