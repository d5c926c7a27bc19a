// The judges by the names that the programs' facts files give them. The
// build reads the names of this table too (cmake/program_facts.cmake), so a
// facts file that names no judge here fails at configure time.
#include "judges.h"

#include <vector>

namespace judging {

namespace {

struct named_judge {
    const char* name;
    judge judged;
};

const std::vector<named_judge>& named_judges()
{
    static const std::vector<named_judge> table = {
        {"loop_pair_3", judge_loop_pair_3},
        {"loop_pair_fixed", judge_loop_pair_fixed},
        {"guarded_sum_1", judge_guarded_sum_1},
        {"guarded_total", judge_guarded_total},
        {"extremes", judge_extremes},
        {"every_diff", judge_every_diff},
        {"prints_nothing", judge_prints_nothing},
        {"chain", judge_chain},
        {"loop_bound_edit", judge_loop_bound_edit},
    };
    return table;
}

}  // namespace

judge judge_named(std::string_view name)
{
    for (const auto& entry : named_judges()) {
        if (name == entry.name) {
            return entry.judged;
        }
    }
    return nullptr;
}

}  // namespace judging
