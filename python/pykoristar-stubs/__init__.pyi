"""
Koristar - A bilingual quantitative finance toolkit
"""
from __future__ import annotations
from . import equity
from . import options
from . import forwards
from . import rates
__all__: list[str] = ['equity', 'forwards', 'options', 'rates']
