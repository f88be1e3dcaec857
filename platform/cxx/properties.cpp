#include "platform/cxx/properties.h"

namespace kestrix {

BQDictionaryRef MakePropertyTable(std::initializer_list<PropertyDescription> properties) {
  Ref<BQMutableDictionaryRef> table = MakeDictionary();
  for (const PropertyDescription& property : properties) {
    Set(table, property.key,
        MakeDictionary({{kKXPropertyTypeKey, property.type},
                        {kKXPropertyReadWriteStatusKey, property.access},
                        {kKXPropertySupportedValueListKey, property.supportedValues},
                        {kKXPropertySupportedValueMinimumKey, property.minimum},
                        {kKXPropertySupportedValueMaximumKey, property.maximum}}));
  }
  return table.Detach();
}

}  // namespace kestrix
