# The ceilings of the calls between layers, read by SlotCounts.cmake: the tree fails above them.
# Lower them when bags or slots go; raising one is a decision to write in the commit that does it.
set(budgetBags 240)
set(budgetSlots 1282)
