// TPerceptron: a single-layer perceptron with a fixed learning rate.
#include "script/bound_classes.h"

#include <cstddef>

#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"

namespace zx::script {

using xbase::Args;
using xbase::Array;
using xbase::Rc;
using xbase::Value;

namespace {

int iWeights = -1, iPreviousWeights = -1, iThreshold = -1, iPreviousThreshold = -1, iLearningRate = -1;

double numberAt(const Value& list, std::size_t i) {
    if (!list.isArray() || i < 1 || i > list.array().size()) return 0;
    const Value& v = list.array().at(i);
    return v.isNumber() ? v.num() : 0;
}

double numberIn(const Value& v) { return v.isNumber() ? v.num() : 0; }

Rc<Array> zeros(std::size_t n) {
    Rc<Array> out = Array::make(n);
    for (std::size_t i = 1; i <= n; ++i) out->at(i) = Value(0);
    return out;
}

int output(xbase::Object& self, const Value& inputs) {
    const Value& weights = self.slot(iWeights);
    double sum = numberIn(self.slot(iThreshold));
    const std::size_t n = weights.isArray() ? weights.array().size() : 0;
    for (std::size_t i = 1; i <= n; ++i) sum += numberAt(inputs, i) * numberAt(weights, i);
    return sum > 0 ? 1 : 0;
}

// New(number of inputs)
void perceptronNew(Args& a) {
    xbase::Object& self = a.object();
    const std::size_t n = a.integer(1, 0) > 0 ? static_cast<std::size_t>(a.integer(1)) : 0;
    self.slot(iWeights) = Value(zeros(n));
    self.slot(iPreviousWeights) = Value(zeros(n));
    self.slot(iThreshold) = Value(0);
    self.slot(iPreviousThreshold) = Value(0);
    self.slot(iLearningRate) = Value(0.1);
    a.ret(a.self());
}

void perceptronOutput(Args& a) { a.ret(Value(output(a.object(), a[1]))); }

// Learn(inputs, expected output)
void perceptronLearn(Args& a) {
    xbase::Object& self = a.object();
    const Value inputs = a[1];
    const double error = a.num(2) - output(self, inputs);
    const double rate = numberIn(self.slot(iLearningRate));
    const Value previous = self.slot(iPreviousWeights);
    const std::size_t n = self.slot(iWeights).isArray() ? self.slot(iWeights).array().size() : 0;
    Rc<Array> weights = Array::make(n);
    for (std::size_t i = 1; i <= n; ++i) weights->at(i) = Value(numberAt(previous, i) + rate * error * numberAt(inputs, i));
    const double threshold = numberIn(self.slot(iPreviousThreshold)) + rate * error;
    self.slot(iWeights) = Value(weights);
    self.slot(iPreviousWeights) = Value(weights->copy());
    self.slot(iThreshold) = Value(threshold);
    self.slot(iPreviousThreshold) = Value(threshold);
}

}  // namespace

void registerPerceptron(xbase::Registry& reg) {
    reg.defineClass("TPerceptron")
        .data("aWeights", Value(Array::make()), &iWeights)
        .data("aPreviousWeights", Value(Array::make()), &iPreviousWeights)
        .data("nThreshold", Value(0), &iThreshold)
        .data("nPreviousThreshold", Value(0), &iPreviousThreshold)
        .data("nLearningRate", Value(0.1), &iLearningRate)
        .method("New", &perceptronNew)
        .method("CalculateOutput", &perceptronOutput)
        .method("Learn", &perceptronLearn);
}

}  // namespace zx::script
