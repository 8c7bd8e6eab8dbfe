#include "DerivedFields.h"

#include "DataModule.h"

void defineStatusFields(TDataModule1 &dm)
{
    Q_UNUSED(dm);
}
