#include "xbase/memvars.h"

#include <algorithm>
#include <set>

#include "platform/codec.h"
#include "xbase/error.h"
#include "xbase/vm.h"

namespace zx::xbase {

bool nameMatchesMask(std::string_view mask, std::string_view name) noexcept {
    std::size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

Value Memvars::get(Symbol& s) {
    Value error;
    for (;;) {
        if (s.memvar) return s.memvar->value;
        ErrorSpec desc;
        desc.genCode = gen::NoVar;
        desc.subCode = sub::UndefinedVariable;
        desc.operation = s.name;
        desc.flags = CanRetry;
        if (!raiseRetry(vm_, desc, error)) return Value();
    }
}

void Memvars::put(Symbol& s, Value v) {
    if (s.memvar) {
        s.memvar->value = std::move(v);
        return;
    }
    declarePrivate(s, std::move(v));
}

Rc<Cell> Memvars::cellFor(Symbol& s) {
    if (!s.memvar) declarePrivate(s);
    return s.memvar;
}

Cell& Memvars::declarePublic(Symbol& s) { return declarePublic(s, Value(false)); }

Cell& Memvars::declarePublic(Symbol& s, Value init) {
    if (s.memvar) return *s.memvar;
    s.memvar = makeRc<Cell>(std::move(init));
    s.privateLevel = -1;
    if (std::find(publics_.begin(), publics_.end(), &s) == publics_.end()) publics_.push_back(&s);
    return *s.memvar;
}

Cell& Memvars::declarePrivate(Symbol& s) { return declarePrivate(s, Value()); }

void Memvars::bindPrivate(Symbol& s, Rc<Cell> cell) {
    std::int32_t level = vm_.callStack().scopeLevel();
    if (s.memvar && s.privateLevel == level) {
        s.memvar = std::move(cell);
        return;
    }
    privates_.push_back(Saved{&s, std::move(s.memvar), s.privateLevel});
    s.memvar = std::move(cell);
    s.privateLevel = level;
}

int Memvars::scope(const Symbol& s) const noexcept {
    if (!s.memvar) return mvscope::NotFound;
    if (s.privateLevel < 0) return mvscope::Public;
    return s.privateLevel == vm_.callStack().scopeLevel() ? mvscope::PrivateLocal : mvscope::PrivateGlobal;
}

void Memvars::release(Symbol& s) {
    if (!s.memvar) return;
    if (s.privateLevel >= 0) {
        s.memvar->value = Value();
        return;
    }
    s.memvar.reset();
}

void Memvars::releaseMatching(std::string_view mask, bool include) {
    std::string m = platform::cp1252Upper(mask);
    while (!m.empty() && m.back() == ' ') m.pop_back();
    std::int32_t level = vm_.callStack().scopeLevel();
    for (auto it = privates_.rbegin(); it != privates_.rend(); ++it) {
        Symbol* s = it->symbol;
        if (!s->memvar || s->privateLevel != level) continue;
        bool match = m.empty() || nameMatchesMask(m, s->name);
        if (match == include) s->memvar->value = Value();
    }
}

void Memvars::clearAll() {
    popPrivates(0);
    for (Symbol* s : publics_)
        if (s->memvar && s->privateLevel < 0) s->memvar.reset();
    publics_.clear();
}

std::vector<Memvars::Visible> Memvars::visible() const {
    std::vector<Visible> out;
    std::set<Symbol*> seen;
    for (auto it = privates_.rbegin(); it != privates_.rend(); ++it) {
        Symbol* s = it->symbol;
        if (s->memvar && seen.insert(s).second) out.push_back(Visible{s, s->privateLevel < 0});
    }
    for (Symbol* s : publics_)
        if (s->memvar && seen.insert(s).second) out.push_back(Visible{s, s->privateLevel < 0});
    return out;
}

std::vector<Memvars::Made> Memvars::made(std::uint32_t from, std::uint32_t to) const {
    std::vector<Made> out;
    const std::size_t end = std::min<std::size_t>(to, privates_.size());
    for (std::size_t i = from; i < end; ++i) {
        Symbol* s = privates_[i].symbol;
        // The cell is what the next binding of the name saved, else the
        // one visible now.
        const Cell* cell = s->memvar.get();
        for (std::size_t j = i + 1; j < privates_.size(); ++j)
            if (privates_[j].symbol == s) {
                cell = privates_[j].previous.get();
                break;
            }
        out.push_back(Made{s, cell});
    }
    return out;
}

}  // namespace zx::xbase
