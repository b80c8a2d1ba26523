// Shared set-up of the report tests: a VM with the tables, the common
// library, the kit and the report classes, a Qt application, a scripted
// prompter, and a small demo table of sales.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/common_functions.h"
#include "fixed_device.h"
#include "kit/event_guard.h"
#include "kit/kit_classes.h"
#include "kit/prompter.h"
#include "kit/qt_app.h"
#include "kit/resource_module.h"
#include "kit/scripted_prompter.h"
#include "output/report/report_classes.h"
#include "platform/codec.h"
#include "support/temp_folder.h"
#include "xbase/io/script_functions.h"
#include "xbase/memvars.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/runtime.h"

namespace zx::output::test {

using xbase::Value;

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::test::qtApp();
        vm = std::make_unique<xbase::Vm>();
        xbase::io::registerIoFunctions(vm->registry());
        tables = std::make_unique<xbase::TableRuntime>(*vm);
        kit::registerKitClasses(vm->registry());
        common::registerCommonFunctions(vm->registry());
        registerReportClasses(vm->registry());
        defineFixedDeviceClass(vm->registry());
        prompts = std::make_shared<kit::ScriptedPrompter>();
        kit::setPrompter(*vm, prompts);
    }
    void TearDown() override {
        // A report that was built but never finished keeps its lines and
        // columns pointing back at it until it is ended, as a script would.
        try {
            run("IIF(TYPE('oRpt') == 'O' .AND. oRpt:lFinish != .T., oRpt:End(), NIL)");
        } catch (...) {
        }
        run("DBCLOSEALL()");
        kit::setResourceFolder({});
        tables.reset();
        vm.reset();
    }

    // Evaluates each statement (UTF-8 text, run as Windows-1252).
    Value run(std::string_view statement) { return vm->evalMacro(platform::utf8ToCp1252(statement)); }
    Value var(std::string_view name) { return vm->memvars().get(*vm->symbol(name)); }
    void setPublic(std::string_view name, Value v) { vm->memvars().declarePublic(*vm->symbol(name), std::move(v)); }

    // VENTAS: region, city, customer, amount and units; `rows` records in
    // region and city order.
    void createSales(int rows = 12) {
        const std::string file = (folder / "ventas").string();
        run("DBCREATE('" + file +
            "', {{'REGION','C',8,0},{'CIUDAD','C',10,0},{'CLIENTE','C',12,0},{'IMPORTE','N',10,2},{'UNIDADES','N',5,0}})");
        run("DBUSEAREA(.T.,, '" + file + "', 'VENTAS', .F., .F.)");
        const char* cities[2][2] = {{"León", "Oviedo"}, {"Cádiz", "Sevilla"}};
        const char* customers[] = {"Año Nuevo", "AÑO VIEJO", "Peña", "Müller", "Zoe", "Ibáñez"};
        const int half = rows / 2;
        for (int i = 0; i < rows; ++i) {
            const int region = i < half ? 0 : 1;
            const int inRegion = i - region * half;
            const int city = inRegion < (half + 1) / 2 ? 0 : 1;
            run("DBAPPEND()");
            run(std::string("VENTAS->REGION := '") + (region == 0 ? "Norte" : "Sur") + "'");
            run(std::string("VENTAS->CIUDAD := '") + cities[region][city] + "'");
            run(std::string("VENTAS->CLIENTE := '") + customers[i % 6] + "'");
            run("VENTAS->IMPORTE := " + std::to_string(100 + i * 12.5));
            run("VENTAS->UNIDADES := " + std::to_string(i + 1));
        }
        run("DBGOTOP()");
    }

    std::unique_ptr<xbase::Vm> vm;
    std::unique_ptr<xbase::TableRuntime> tables;
    std::shared_ptr<kit::ScriptedPrompter> prompts;
    test_support::TempFolder folder{"zxreport"};

private:
};

}  // namespace zx::output::test
