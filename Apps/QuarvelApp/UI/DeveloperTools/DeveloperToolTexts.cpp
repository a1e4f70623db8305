/*
 * Supplies the installations block's texts in English or Spanish, built anew for the language
 * asked for on each call.
 */
#include "UI/DeveloperTools/DeveloperToolTexts.h"

namespace quarvel::developer_texts {

// The braces fill InventoryTexts by position: kept, inspect, partial. All three are QStrings, so a
// swapped pair would still compile.
InventoryTexts python(bool english) {
  return {
      pick(english, "Code, installations and environments are kept.",
           "C\u00F3digo, instalaciones y entornos se conservan."),
      pick(english, "Inspect installations and environments", "Consultar instalaciones y entornos"),
      pick(english, "Partial inventory; missing locations do not mean zero.",
           "Inventario parcial; las ubicaciones ausentes no equivalen a cero.")};
}

InventoryTexts java(bool english) {
  return {pick(english, "JDKs, dependencies and projects are kept.",
               "JDK, dependencias y proyectos se conservan."),
          pick(english, "Inspect Java installations", "Consultar instalaciones Java"),
          pick(english, "Partial inventory; other installations may exist.",
               "Inventario parcial; no prueba ausencia de otras instalaciones.")};
}

QString checking(bool english) {
  // pick() decodes its text as UTF-8, so escapes such as this ellipsis need a compiler that
  // encodes narrow literals that way.
  return pick(english, "Checking\u2026", "Consultando\u2026");
}

}  // namespace quarvel::developer_texts
