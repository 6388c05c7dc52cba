// A Little CMS pipeline as a program of stages for the float evaluator.
//
// Little CMS resamples every pipeline it cannot shortcut (table-based
// profiles, gray with a Lab connection space, anything with a CLUT or a Lab
// conversion in it) into one grid of 17 to 33 points per axis and
// interpolates; between the points the joined curves, CLUTs and Lab
// conversions bend away from the grid, by up to a few tens of 8-bit codes.
// Evaluating the profiles' own stages instead keeps the result of its exact
// evaluation (cmsFLAGS_NOOPTIMIZE): the curves (each as Little CMS evaluates
// it, see FloatPipelineCurve.h), the matrices (each in double precision, its
// result rounded to float, as Little CMS does), the CLUTs with the interpolation Little CMS gives
// them (linear for one input, tetrahedral for three, or trilinear where
// Little CMS asks for it, as it does for tables indexed by Lab; tetrahedral per
// slice and linear between slices for four), a table of 16-bit values in
// Little CMS's own fixed-point arithmetic, the Lab / XYZ conversions and clipping.
#pragma once

#include <cstddef>
#include <cstdint>

#include <lcms2.h>

namespace vyr_internal::float_pipeline {

constexpr int kMaxChannels = 8;  // between stages
constexpr int kMaxOps = 24;

// One curve on float values in [0, 1] (see FloatPipelineCurve.h).
struct Curve {
    enum Kind : uint8_t {
        Identity,  // y = x
        Table16,   // a tabulated curve's own 16-bit table, read as Little CMS reads it
        Codes16,   // table[round(x * 65535)]: the value at every 16-bit code
        Knots,     // interpolated between knots spaced by the distance from `centre`
    } kind = Identity;
    // Table16: entries + 1 values (the last repeated); Codes16: 65536 values;
    // Knots: 2 * kKnotCount (above, then below the centre).
    const float* table = nullptr;
    const int32_t* codes = nullptr;  // Table16
    uint32_t domain = 0;             // Table16: entries - 1
    float centre = 0;
};

struct Op {
    enum Kind : uint8_t { Curves, Matrix, Clut, Lab2Xyz, Xyz2Lab, ClipNegatives } kind = Curves;
    int in = 0, out = 0;
    Curve curves[kMaxChannels];
    // Matrix: out[r] = sum_c matrix[r][c] * in[c] + matrix[r][in].
    double matrix[kMaxChannels][kMaxChannels + 1] = {};
    // Clut: 16-bit values (`codes`, interpolated as Little CMS interpolates
    // them, in fixed point) or float ones (`table`, in [0, 1]); Little CMS's layout (the first input varies
    // slowest); domain[d] = points - 1 and stride[d] = floats between
    // neighbours along input d.
    const float* table = nullptr;
    const int32_t* codes = nullptr;
    uint32_t domain[4] = {};
    uint32_t stride[4] = {};
    bool trilinear = false;  // three inputs: trilinear instead of tetrahedral
};

struct Program {
    int inChannels = 0, outChannels = 0;
    // When the pipeline starts with curves: per input channel, the curve's
    // value at every input code (inputCodes entries), which replaces them.
    const float* inputCodes[kMaxChannels] = {};
    float inputMax = 0;  // 255 or 65535
    int ops = 0;
    Op op[kMaxOps];
    int outBytes = 0;  // 1 or 2
};

// Memory for the program's tables, from Little CMS's allocator of `context`.
class ProgramTables {
public:
    explicit ProgramTables(cmsContext context) : context_(context) {}
    ~ProgramTables();
    ProgramTables(const ProgramTables&) = delete;
    ProgramTables& operator=(const ProgramTables&) = delete;
    float* Allocate(std::size_t floats);  // null when memory runs out
    // Gives up the blocks: the chain of them, freed with FreeTables.
    void* Release();

private:
    cmsContext context_;
    void* first_ = nullptr;
};
void FreeTables(cmsContext context, void* chain);

// Builds the program of `pipeline` for integer input codes of `inBytes` and
// output codes of `outBytes` (1 or 2); false when a stage is one the
// evaluator does not take or memory runs out.
bool BuildProgram(const cmsPipeline* pipeline, int inBytes, int outBytes, ProgramTables* tables,
                  Program* program);

}  // namespace vyr_internal::float_pipeline
