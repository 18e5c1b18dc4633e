"""The program's warnings reach Python's warnings, in categories a user can filter."""
import warnings

import pytest

import ad_exp_tps
from conftest import run_program

W = ad_exp_tps

# name: (program words, module keywords, the categories warned, in order)
CASES = {
    "a good run": (["10", "0.01", "0.01", "0.1"], {}, []),
    "sigma zero": (["10", "0", "0.01", "0.1"], {}, [W.WidthWarning]),
    "blown up by a long step": (["10", "0.01", "0.1", "2"], {}, [W.BlowUpWarning]),
    "inaccurate, unresolved": (["8", "0.005", "0.01", "0.3"], {}, [W.InaccuracyWarning]),
    "inaccurate, then blown up": (["10", "0.01", "0.05", "0.4"], {},
                                  [W.InaccuracyWarning, W.BlowUpWarning]),
    "ill-conditioned multiquadric": (["--kernel", "mq", "--shape", "3", "20", "0.01", "0.01",
                                      "0.02"], {"kernel": "mq", "shape": 3.0},
                                     [W.ConditionWarning, W.BlowUpWarning]),
}


def module_call(words, keywords):
    n, sigma, stept, tmax = words[-4:]
    return ad_exp_tps.run(int(n), float(sigma), float(stept), float(tmax), **keywords)


@pytest.mark.parametrize("name", CASES)
def test_warned_as_the_program_warns(name, tmp_path):
    words, keywords, categories = CASES[name]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        module_call(words, keywords)
    assert [w.category for w in caught] == categories
    assert all(issubclass(c, ad_exp_tps.SolverWarning) and issubclass(c, UserWarning)
               for c in categories)
    program_warnings = [line for line in run_program(words, tmp_path).stderr.splitlines()
                        if line.startswith("ad_exp_tps: warning:")]
    assert len(program_warnings) == len(categories)
    # In the program's words; the blow-up advice names the module's stability().
    for w, line in zip(caught, program_warnings):
        text = str(w.message)
        if w.category in (W.ConditionWarning, W.InaccuracyWarning):
            assert line == f"ad_exp_tps: warning: {text}"
        if w.category is W.BlowUpWarning:
            facts = text.split(" see ")[0]
            assert line.startswith(f"ad_exp_tps: warning: {facts} see ad_exp_tps ")
            assert "see stability(" in text


def test_stability_warns_of_width_and_condition():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        ad_exp_tps.stability(20, 0.01, 0.01, 0.02, kernel="mq", shape=3.0)
        ad_exp_tps.stability(10, float("nan"), 0.01, 0.1)
    assert [w.category for w in caught] == [W.ConditionWarning, W.WidthWarning]


@pytest.mark.parametrize("action, category", [("error", W.ConditionWarning),
                                              ("error", W.SolverWarning),
                                              ("ignore", W.SolverWarning)])
def test_filters_act_by_category(action, category):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.simplefilter(action, category)
        if action == "error":
            with pytest.raises(category, match="condition estimate"):
                ad_exp_tps.run(20, 0.01, 0.01, 0.02, kernel="mq", shape=3.0)
        else:
            ad_exp_tps.run(20, 0.01, 0.01, 0.02, kernel="mq", shape=3.0)
    assert caught == []
