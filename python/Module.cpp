// _zidurire: the compiled part of the zidurire package. The package's
// __init__.py gives it its Python face (argument checks that raise OSError
// with the system's reason, the emulator, the pytest plugin).
#include "PyBoard.h"

#include "CliFirmware.h"
#include "PanelVerbs.h"

#include "panels/Calculation.h"

#include <QCoreApplication>

#include <pybind11/stl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zu::python {

// The evaluator reports failure in its outcome, with the reasons as terminal lines. They are
// joined with "; " into one EquationFailure, which the translator registered below turns into the
// Python EquationError.
double Evaluate(const std::string& expression) {
    const panels::CalcOutcome out = panels::EvaluateForDisplay(expression, true);
    if (!out.ok) {
        std::string text;
        for (const std::string& l : out.terminal)
            text += (text.empty() ? "" : "; ") + l;
        throw EquationFailure(text);
    }
    return out.value;
}

std::string MergeBytes(const std::vector<std::string>& banks, const std::string& format) {
    namespace fs = std::filesystem;
    // zu-cli merge writes a file (through the atomic writer); the bytes are
    // that file's.
    std::string dirTemplate = (fs::temp_directory_path() / "zidurire-merge-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so dirTemplate holds the real name only after
    // this call and dir must be built later.
    if (!::mkdtemp(dirTemplate.data())) {
        PyErr_SetFromErrno(PyExc_OSError);
        throw py::error_already_set();
    }
    const fs::path dir(dirTemplate);
    // Declared before anything is written, so the directory goes away on a throw as well as on the
    // normal return. The error_code form keeps remove_all from reporting a failure by throwing out
    // of the destructor.
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};
    cli::Options o;
    o.verb = cli::Verb::Merge;
    o.banks = banks;
    o.mergeFormat = format;
    o.out = (dir / "merged").string();
    std::ostringstream out, err;
    cli::RunEnvironment env;
    env.out = &out;
    env.err = &err;
    int status = 0;
    {
        cli::Link link(err);
        status = cli::RunFirmwareVerb(o, link, env);
        // Held prompts are dropped here; the failure text below is made from err alone.
        link.prompts.held.clear();
    }
    if (status != cli::kExitOk) {
        std::string text;
        std::istringstream in(err.str());
        for (std::string line; std::getline(in, line);) {
            // rfind from position 0 can match only at the start of the line, and 8 is the length
            // of the prefix: "zu-cli: bad bank" becomes "bad bank".
            if (line.rfind("zu-cli: ", 0) == 0)
                line.erase(0, 8);
            text += (text.empty() ? "" : "; ") + line;
        }
        throw py::value_error(text.empty() ? "the merge failed" : text);
    }
    std::ifstream file(o.out, std::ios::binary);
    // The returned string is complete before the locals are destroyed, so the file is read before
    // cleanup removes it.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace zu::python

PYBIND11_MODULE(_zidurire, m) {
    using namespace zu::python;
    m.doc() = "The compiled part of zidurire; use the zidurire package.";
    m.attr("version") = ZU_VERSION;

    // The port and the event pump run on Qt's event loop, which needs an
    // application object. It lives as long as the process.
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps referring to argc and argv after its constructor, so they are
        // static. If the host process already has an application object, that one is used.
        static int argc = 1;
        static char name[] = "zidurire";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }

    // An exception of another type leaves this function again, and pybind11 hands it to the next
    // translator, so value_error and the like keep their usual mapping. The Python classes are
    // looked up at the time of the failure, so loading this module does not need zidurire.errors.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const BoardFailure& e) {
            const py::module_ errors = py::module_::import("zidurire.errors");
            const char* name = e.kind == BoardFailure::Kind::Timeout          ? "Timeout"
                               : e.kind == BoardFailure::Kind::ConnectionLost ? "ConnectionLost"
                                                                              : "BoardError";
            // The instance is made first because its constructor also takes the port; the type is
            // then read back from it.
            const py::object error = errors.attr(name)(e.what(), e.port);
            PyErr_SetObject(error.get_type().ptr(), error.ptr());
        } catch (const EquationFailure& e) {
            const py::module_ errors = py::module_::import("zidurire.errors");
            const py::object error = errors.attr("EquationError")(e.what());
            PyErr_SetObject(error.get_type().ptr(), error.ptr());
        }
    });

    py::class_<FlashOutcome>(m, "FlashOutcome")
        .def_readonly("verified", &FlashOutcome::verified)
        .def_readonly("units_compared", &FlashOutcome::unitsCompared)
        .def_readonly("units_skipped", &FlashOutcome::unitsSkipped)
        .def_readonly("verified_ranges", &FlashOutcome::verifiedRanges)
        .def_readonly("flash_name", &FlashOutcome::flashName)
        .def_readonly("stages", &FlashOutcome::stages);

    py::class_<Panel>(m, "Panel")
        .def_property_readonly("components", &Panel::components)
        .def_property_readonly("notes", &Panel::notes)
        .def("read_all", &Panel::readAll)
        .def("get", &Panel::get)
        .def("set_value", &Panel::setValue)
        .def("set_text", &Panel::setText)
        .def("macro", &Panel::macro)
        .def("calc", &Panel::calc)
        .def("block", &Panel::block);

    // The shared_ptr holder lets panel() hand the new Panel an owning pointer to its Board. The
    // constructor's arguments have names but no defaults, so a caller passes all four, with None
    // for one that is not set.
    py::class_<Board, std::shared_ptr<Board>>(m, "Board")
        .def(py::init<const std::optional<std::string>&, const std::optional<std::string>&,
                      std::optional<int>, std::optional<int>>(),
             py::arg("port"), py::arg("project"), py::arg("baud"), py::arg("timeout_ms"))
        .def("close", &Board::close)
        .def_property_readonly("closed", &Board::closed)
        .def_property_readonly("port", &Board::port)
        .def("read", &Board::read)
        .def("write", &Board::write)
        .def("dump", &Board::dump)
        .def("send", &Board::send)
        .def("command", &Board::command)
        .def("flash_id", &Board::flashId)
        .def("flash", &Board::flash)
        .def("upload", &Board::upload)
        .def("gamma_write", &Board::gammaWrite)
        .def("gamma_read", &Board::gammaRead)
        .def("panel", [](std::shared_ptr<Board> self, const std::string& path) {
            return std::make_unique<Panel>(std::move(self), path);
        });

    m.def("eval", &Evaluate);
    // A plain std::string would be decoded as UTF-8 on its way to Python, which fails on binary
    // data, hence py::bytes.
    m.def("merge", [](const std::vector<std::string>& banks, const std::string& format) {
        return py::bytes(MergeBytes(banks, format));
    });
}
