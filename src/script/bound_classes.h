// The classes the script engine offers scripts beside its own: the project
// tree bound to script programs (TPROJECT, TACTIVIDAD, TTAREA, TVARS), the
// parameter bag TParam and the perceptron TPerceptron.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::script {

void registerProjectClasses(xbase::Registry& reg);  // project_classes.cpp
void registerParamBag(xbase::Registry& reg);        // param_bag.cpp
void registerPerceptron(xbase::Registry& reg);      // perceptron.cpp

}  // namespace zx::script
